#pragma once
// Uploads one ride, then the photos taken during it, one request at a time, and tells a
// delegate when it starts, how far it got (0 to 1) and how it ended. What it learns (the
// ride's server id and upload state, each photo's server id) goes to storage at once, so a
// later upload skips what is already on the service.
//
// Idle -> uploading (start) -> finished with success, or without (cancel, or any failed web
// request while uploading). start() again after a failure goes on with the step that failed;
// after success it does nothing. Main thread only; held by a std::shared_ptr (its requests hold
// it weakly: an uploader that is gone hears no answers).
//
// Two steps: the ride (progress 0.5 when done), then the photos (rising to 1.0). An answer
// that comes in after the upload ended is still stored (the service has the ride or photo),
// but the upload does not go on.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Value.h"

class KVGeoImage;
class KVSession;
class KVSessionUploader;

class KVSessionUploaderDelegate {
public:
    virtual ~KVSessionUploaderDelegate() = default;
    virtual void sessionUploaderStartedUploading(KVSessionUploader& uploader) = 0;
    virtual void sessionUploaderChangedProgress(KVSessionUploader& uploader, float progress) = 0;
    virtual void sessionUploaderFinishedUploadingWithSuccess(KVSessionUploader& uploader, bool success) = 0;
};

class KVSessionUploader : public std::enable_shared_from_this<KVSessionUploader> {
public:
    static constexpr const char* kActionUploadSession = "actionUploadSession";
    static constexpr const char* kActionUploadGeoImages = "actionUploadGeoImages";

    explicit KVSessionUploader(std::shared_ptr<KVSession> session);
    ~KVSessionUploader();

    void start();
    void cancel();

    const std::shared_ptr<KVSession>& session() const { return session_; }
    std::weak_ptr<KVSessionUploaderDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<KVSessionUploaderDelegate> delegate) { delegate_ = std::move(delegate); }
    bool isUploading() const { return isUploading_; }
    int currentActionIndex() const { return currentActionIndex_; }
    const std::vector<std::string>& uploadActions() const { return uploadActions_; }

    // Answers of the requests (the server module calls them on the main thread).
    void actionUploadSessionFinishedWithGlobalId(const platform::Value& globalId);
    void actionUploadSingleGeoImageFinished(const std::shared_ptr<KVGeoImage>& image, const platform::Value& assetId);

private:
    void addAction(const std::string& name) { uploadActions_.push_back(name); }
    std::string currentAction() const;  // "" when every step is done
    void startCurrentAction();
    void actionUploadSession();
    void actionUploadGeoImages();
    void actionUploadSingleGeoImage();
    void next();
    std::function<void(const std::string&)> endsWithoutAnswer();
    void reportProgress(float progress);
    void finish(bool success);

    std::shared_ptr<KVSession> session_;
    std::vector<std::string> uploadActions_;
    int currentActionIndex_ = 0;
    bool isUploading_ = false;
    std::vector<std::shared_ptr<KVGeoImage>> geoImages_;
    std::size_t numberOfGeoImagesToUpload_ = 0;
    std::shared_ptr<KVGeoImage> awaitedImage_;  // the photo whose upload is under way
    std::weak_ptr<KVSessionUploaderDelegate> delegate_;
    platform::ObserverBag failureObserver_;
};
