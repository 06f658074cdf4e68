/*
 * Runs one blocking HTTP transfer and streams its body into the target file. The request's
 * callbacks open and fill the file and leave their findings in local variables, which
 * startDownloading reads once the transfer has returned to choose a single outcome: silence after
 * a cancel, a failure, or the end of a complete file. The delegate is looked up anew for each
 * call, and that lookup yields nothing once the shared cancellation token is set.
 */
#include "framework/common/LargeFileDownloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Files.h"

std::shared_ptr<LargeFileDownloader> LargeFileDownloader::initWithUrlAndFileName(std::string url, std::string fileName) {
    return std::shared_ptr<LargeFileDownloader>(new LargeFileDownloader(std::move(url), std::move(fileName)));
}

LargeFileDownloader::LargeFileDownloader(std::string url, std::string fileName)
    : url_(std::move(url)), fileName_(std::move(fileName)) {}

LargeFileDownloader::~LargeFileDownloader() { cancel(); }

// The same token is handed to the transfer and read by isCancelled(). Nothing in this class resets
// it, so a cancelled downloader stays silent if started again.
void LargeFileDownloader::cancel() { cancellation_->cancel(); }

void LargeFileDownloader::startDownloading() {
    if (auto d = delegate()) d->downloadingWillStart(*this);

    platform::HttpRequest request;
    request.url = url_;
    request.connectTimeout = connectTimeout_;
    request.stallTimeout = stallTimeout_;
    request.totalTimeout = totalTimeout_;
    if (maxBytes_ > 0) request.maxResponseBytes = static_cast<std::size_t>(maxBytes_);
    // The delegate sees the request after the limits are set and can change them. The body
    // callbacks are assigned afterwards and replace any it has put there.
    if (auto d = delegate()) d->largeFileDownloaderWillUseRequest(*this, request);

    // These locals are captured by reference, so the callbacks must not outlive this call. A
    // descriptor of -1 also means that no file was made.
    int fd = -1;
    long badStatus = 0;
    std::string writeError;
    request.onBodyStart = [&](long status, std::int64_t length) {
        if (status < 200 || status > 299) {
            badStatus = status;
            return false;
        }
        expected_ = length;
        const std::string folder = std::filesystem::path(fileName_).parent_path().string();
        // A folder that cannot be made is the cause to tell (a full or read-only disk), not the
        // missing folder the file then meets.
        if (!folder.empty() && !platform::files::createDirectories(folder, 0700, &writeError)) return false;
        // An older file at this path is emptied only now, after a good status. The new one is
        // readable by its owner alone and is not inherited by programs the process executes.
        fd = ::open(fileName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) writeError = "cannot create " + fileName_ + ": " + std::strerror(errno);
        return fd >= 0;
    };
    request.onBodyChunk = [&](std::string_view chunk) {
        // A write may take only part of the chunk, so the loop goes on from the bytes already
        // accepted.
        for (std::size_t done = 0; done < chunk.size();) {
            const ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                writeError = std::string("cannot write the file: ") + std::strerror(errno);
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        downloaded_ += static_cast<std::int64_t>(chunk.size());
        // Without an announced length there is no fraction to report, and a length of 0 would
        // divide by zero.
        if (expected_ > 0)
            if (auto d = delegate())
                d->downloadProgressForUpdatedTo(*this, static_cast<float>(downloaded_) / static_cast<float>(expected_));
        return true;
    };

    const platform::HttpResponse response = platform::HttpClient::perform(request, cancellation_);
    const bool created = fd >= 0;
    // Closing can still report a failed write, so its result decides whether the file counts as
    // complete.
    const bool closed = fd < 0 || ::close(fd) == 0;
    // A download that did not complete leaves no partial file that could pass for a whole one.
    auto removePartial = [&] {
        // Only a file opened by this run is removed; when a bad status or a folder failure comes
        // first, an older file stays.
        if (created) ::unlink(fileName_.c_str());
    };
    if (isCancelled()) {
        removePartial();
        return;  // nobody is told anything after a cancel
    }

    LargeFileDownloadError error;
    const long status = badStatus ? badStatus : response.status;
    // The refused status comes first because the callback itself stopped that transfer. The second
    // half catches a bad status that onBodyStart did not record.
    if (badStatus || (response.ok() && (status < 200 || status > 299))) {
        error.domain = "LargeFileDownloader encountered response code other than 200 <= x < 300: " + std::to_string(status);
        error.statusCode = status;
        error.description = platform::httpStatusDescription(status);
    } else if (!writeError.empty()) {
        error.domain = writeError;
    } else if (!response.ok()) {
        error.domain = response.errorMessage.empty() ? platform::httpErrorName(response.error) : response.errorMessage;
        error.description = response.description();
    } else if (!closed) {
        error.domain = std::string("cannot close the file: ") + std::strerror(errno);
    } else {
        // A good answer without a body is an empty file.
        if (fd < 0 && !platform::files::writeAtomically(fileName_, std::string(), &error.domain)) {
            error.description = error.domain;
            if (auto d = delegate()) d->downloadingForFailedWithError(*this, error);
            return;
        }
        if (auto d = delegate()) d->downloadingDidEnd(*this);
        return;
    }
    // Removed before the delegate is told, so it finds no partial file when it reacts.
    removePartial();
    // The file's own failures are told as they are: they are ours, not the transfer library's.
    if (error.description.empty()) error.description = error.domain;
    if (auto d = delegate()) d->downloadingForFailedWithError(*this, error);
}
