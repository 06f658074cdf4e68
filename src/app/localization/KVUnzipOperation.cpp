/*
 * Checks for cancellation before unpacking and again on the main loop, where an empty error text
 * means success.
 */
#include "app/localization/KVUnzipOperation.h"

#include "platform/MainLoop.h"
#include "platform/zip/ZipArchive.h"

void KVUnzipOperation::main() {
    if (isCancelled()) return;
    const std::string error = platform::zip::unpack(sourcePath_, destinationPath_).error;
    // The posted closure owns the operation until it has run; this needs an operation already held
    // by a shared pointer.
    auto self = shared_from_this();
    platform::MainLoop::main().post([self, error] {
        if (self->isCancelled()) return;
        auto delegate = self->delegate_.lock();
        if (!delegate) return;
        if (error.empty())
            delegate->unzipOperationSuccess(*self);
        else
            delegate->unzipOperationDidFailWithError(*self, error);
    });
}
