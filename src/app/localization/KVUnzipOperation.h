#pragma once
// Unpacks a zip archive into a folder on an operation queue's thread (entries that would land
// outside the folder, or are links, refuse the whole archive) and reports to its delegate on the
// main loop. A cancelled operation reports nothing.
#include <memory>
#include <string>

#include "platform/SerialQueue.h"

class KVUnzipOperation;

class KVUnzipOperationDelegate {
public:
    virtual ~KVUnzipOperationDelegate() = default;
    virtual void unzipOperationDidFailWithError(KVUnzipOperation&, const std::string& error) = 0;
    virtual void unzipOperationSuccess(KVUnzipOperation&) = 0;
};

class KVUnzipOperation : public platform::Operation, public std::enable_shared_from_this<KVUnzipOperation> {
public:
    KVUnzipOperation(std::string sourcePath, std::string destinationPath)
        : sourcePath_(std::move(sourcePath)), destinationPath_(std::move(destinationPath)) {}
    const std::string& sourcePath() const { return sourcePath_; }
    const std::string& destinationPath() const { return destinationPath_; }
    void setDelegate(std::weak_ptr<KVUnzipOperationDelegate> delegate) { delegate_ = std::move(delegate); }

    void main() override;

private:
    std::string sourcePath_, destinationPath_;
    std::weak_ptr<KVUnzipOperationDelegate> delegate_;
};
