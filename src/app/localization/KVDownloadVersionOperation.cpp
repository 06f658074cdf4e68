#include "app/localization/KVDownloadVersionOperation.h"

#include <cstdio>

#include "platform/MainLoop.h"
#include "platform/Text.h"

void KVDownloadVersionOperation::cancelRequest() {
    cancel();
    cancellation_->cancel();
}

void KVDownloadVersionOperation::main() {
    if (isCancelled()) return;
    platform::HttpRequest request;
    request.url = downloadURL_;
    request.totalTimeout = kTotalTimeoutSeconds;
    request.maxResponseBytes = kMaxVersionBytes;
    const platform::HttpResponse r = platform::HttpClient::perform(request, cancellation_);
    std::string error;
    if (!r.isSuccess()) {
        // The rider reads the plain words; the transfer's own account goes to the log.
        error = r.description();
        if (!r.ok()) std::fprintf(stderr, "localization version request failed: %s\n", r.errorMessage.c_str());
    } else if (platform::validUtf8(r.body) != r.body)
        error = "the server's answer is no UTF-8 text";
    // Handed to the main loop without waiting for it: the main thread may be the one waiting
    // for this queue (a module going away).
    auto self = shared_from_this();
    platform::MainLoop::main().post([self, error, text = r.body] {
        if (self->isCancelled()) return;
        auto delegate = self->delegate_.lock();
        if (!delegate) return;
        if (error.empty())
            delegate->downloadVersionOperationDidDownloadVersionString(*self, text);
        else
            delegate->downloadVersionOperationDidFailWithError(*self, error);
    });
}
