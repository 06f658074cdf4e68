#pragma once
// Reads the localization version text from the asset server on an operation queue's thread and
// reports it, unchanged (not trimmed), or the error to its delegate on the main loop; an answer
// that is no UTF-8 text is an error. The request is bounded in time and size, and cancelling the
// operation aborts it; a cancelled operation reports nothing.
#include <memory>
#include <string>

#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"

class KVDownloadVersionOperation;

class KVDownloadVersionOperationDelegate {
public:
    virtual ~KVDownloadVersionOperationDelegate() = default;
    virtual void downloadVersionOperationDidDownloadVersionString(KVDownloadVersionOperation&, const std::string& text) = 0;
    virtual void downloadVersionOperationDidFailWithError(KVDownloadVersionOperation&, const std::string& error) = 0;
};

class KVDownloadVersionOperation : public platform::Operation,
                                   public std::enable_shared_from_this<KVDownloadVersionOperation> {
public:
    static constexpr std::size_t kMaxVersionBytes = 4096;
    static constexpr double kTotalTimeoutSeconds = 30.0;

    explicit KVDownloadVersionOperation(std::string downloadURL) : downloadURL_(std::move(downloadURL)) {}
    const std::string& downloadURL() const { return downloadURL_; }
    void setDelegate(std::weak_ptr<KVDownloadVersionOperationDelegate> delegate) { delegate_ = std::move(delegate); }

    void main() override;
    // Cancels the operation and aborts its request.
    void cancelRequest();

private:
    std::string downloadURL_;
    std::weak_ptr<KVDownloadVersionOperationDelegate> delegate_;
    std::shared_ptr<platform::HttpCancellation> cancellation_ = std::make_shared<platform::HttpCancellation>();
};
