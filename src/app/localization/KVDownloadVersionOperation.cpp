#include "app/localization/KVDownloadVersionOperation.h"

#include <algorithm>
#include <cctype>

#include "platform/MainLoop.h"

void KVDownloadVersionOperation::cancelRequest() {
    cancel();
    cancellation_->cancel();
}

std::optional<std::string> KVDownloadVersionOperation::versionFromAnswer(std::string_view body) {
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!body.empty() && space(static_cast<unsigned char>(body.front()))) body.remove_prefix(1);
    while (!body.empty() && space(static_cast<unsigned char>(body.back()))) body.remove_suffix(1);
    const bool plain = !body.empty() && body.size() <= 64 && std::all_of(body.begin(), body.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
    if (!plain) return std::nullopt;
    return std::string(body);
}

void KVDownloadVersionOperation::main() {
    if (isCancelled()) return;
    platform::HttpRequest request;
    request.url = downloadURL_;
    request.totalTimeout = kTotalTimeoutSeconds;
    request.maxResponseBytes = kMaxVersionBytes;
    const platform::HttpResponse r = platform::HttpClient::perform(request, cancellation_);
    std::string error;
    if (!r.ok())
        error = r.errorMessage.empty() ? platform::httpErrorName(r.error) : r.errorMessage;
    else if (!r.isSuccess())
        error = "the server answered status " + std::to_string(r.status);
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
