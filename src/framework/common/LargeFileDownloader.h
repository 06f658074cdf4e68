#pragma once
// An HTTP download straight into a file: the body is appended to the target file as it arrives,
// so a large archive never sits in memory. startDownloading() blocks the calling thread until
// the transfer has ended (completed, failed or cancelled); the delegate is told on that thread.
// cancel() may come from any thread: the transfer stops and the delegate hears nothing more.
//
// The target file (and its folder) is made afresh when a good answer (status 200 to 299)
// arrives; any other status is reported as a failure with the status code, and no file is
// written. A connect time-out, a stall time-out and a total time-out bound every download, and
// a size limit (when set) bounds the file. A download that fails or is cancelled after the file
// was made removes it again.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Value.h"
#include "platform/net/HttpClient.h"

class LargeFileDownloader;

struct LargeFileDownloadError {
    std::string domain;       // what went wrong, in detail: for the log
    std::string description;  // what went wrong in plain words: for the rider
    int code = -1;
    long statusCode = 0;  // the answer's status when it was no success; 0 when none arrived
};

class LargeFileDownloaderDelegate {
public:
    virtual ~LargeFileDownloaderDelegate() = default;
    // Every operation is optional.
    virtual void largeFileDownloaderWillUseRequest(LargeFileDownloader&, platform::HttpRequest&) {}
    virtual void downloadingWillStart(LargeFileDownloader&) {}
    virtual void downloadProgressForUpdatedTo(LargeFileDownloader&, float) {}  // bytes so far / announced length
    virtual void downloadingDidEnd(LargeFileDownloader&) {}                    // the file is complete and closed
    virtual void downloadingForFailedWithError(LargeFileDownloader&, const LargeFileDownloadError&) {}
};

class LargeFileDownloader : public std::enable_shared_from_this<LargeFileDownloader> {
public:
    static constexpr double kConnectTimeoutSeconds = 15.0;
    static constexpr double kStallTimeoutSeconds = 20.0;    // fewer than 1 byte/s for this long
    static constexpr double kDefaultTotalTimeoutSeconds = 600.0;

    static std::shared_ptr<LargeFileDownloader> initWithUrlAndFileName(std::string url, std::string fileName);
    ~LargeFileDownloader();  // cancels a running transfer
    LargeFileDownloader(const LargeFileDownloader&) = delete;
    LargeFileDownloader& operator=(const LargeFileDownloader&) = delete;

    const std::string& url() const { return url_; }
    const std::string& fileName() const { return fileName_; }
    // The caller's object, kept with the download.
    const platform::Value& context() const { return context_; }
    void setContext(platform::Value context) { context_ = std::move(context); }
    void setDelegate(std::weak_ptr<LargeFileDownloaderDelegate> delegate) { delegate_ = std::move(delegate); }

    void setTotalTimeout(double seconds) { totalTimeout_ = seconds; }  // 0: none
    void setMaxBytes(std::int64_t bytes) { maxBytes_ = bytes; }       // 0: no limit
    void setTimeouts(double connectSeconds, double stallSeconds) {
        connectTimeout_ = connectSeconds;
        stallTimeout_ = stallSeconds;
    }

    void startDownloading();
    void cancel();
    bool isCancelled() const { return cancellation_->isCancelled(); }
    std::int64_t downloadedBytes() const { return downloaded_; }
    std::int64_t expectedContentLength() const { return expected_; }

private:
    LargeFileDownloader(std::string url, std::string fileName);
    std::shared_ptr<LargeFileDownloaderDelegate> delegate() const { return isCancelled() ? nullptr : delegate_.lock(); }

    std::string url_, fileName_;
    platform::Value context_;
    std::weak_ptr<LargeFileDownloaderDelegate> delegate_;
    double connectTimeout_ = kConnectTimeoutSeconds, stallTimeout_ = kStallTimeoutSeconds;
    double totalTimeout_ = kDefaultTotalTimeoutSeconds;
    std::int64_t maxBytes_ = 0;
    std::atomic<std::int64_t> expected_{-1}, downloaded_{0};
    std::shared_ptr<platform::HttpCancellation> cancellation_ = std::make_shared<platform::HttpCancellation>();
};
