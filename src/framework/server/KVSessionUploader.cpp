/*
 * Runs a ride upload as a list of named steps, with currentActionIndex_ marking the step to do.
 * start() launches the current step, its answer comes back through a callback, and next() moves
 * the index and launches the following one until finish() reports the end. Failures lead to
 * cancel(), which leaves the index alone so that start() can resume there. Answers are recorded
 * whether or not the upload is still running; isUploading_ decides if they also drive it onward.
 */
#include "framework/server/KVSessionUploader.h"

#include <unistd.h>

#include <cstdio>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVServerModule.h"
#include "platform/Files.h"

namespace {

std::shared_ptr<KVStorageDelegate> uploaderStorage() { return KVFramework::sharedKVFramework()->storage(); }

// A server id handed back by the upload requests: a whole number above 0, else -1.
std::int64_t uploaderServerId(const platform::Value& id) {
    const std::int64_t v = id.toInt(-1);
    return v > 0 ? v : -1;
}

// A photo whose file is gone can never be sent; it is skipped, not marked uploaded.
bool uploaderPhotoReadable(const KVGeoImage& image) {
    const std::string path = KVHelper::getImagePathForFileName(image.fileName());
    return !image.fileName().empty() && ::access(path.c_str(), R_OK) == 0 && platform::files::size(path) >= 0;
}

}  // namespace

KVSessionUploader::KVSessionUploader(std::shared_ptr<KVSession> session) : session_(std::move(session)) {
    // The order added is the order run: photos follow the ride. Progress gives each step an equal
    // share, so another step would change the fractions.
    addAction(kActionUploadSession);
    addAction(kActionUploadGeoImages);
}

KVSessionUploader::~KVSessionUploader() = default;

void KVSessionUploader::start() {
    if (isUploading_ || currentActionIndex_ >= static_cast<int>(uploadActions_.size())) return;
    // Set before the delegate is told, because finish() and startCurrentAction() do nothing while
    // it is false. A delegate that cancels from the start message thereby keeps the first request
    // from going out.
    isUploading_ = true;
    // Any failed request ends the upload.
    platform::NotificationCenter::defaultCenter().observe(
        failureObserver_, kNotifyRESTRequestFailedWithObject, nullptr, [this](const platform::Notification&) { cancel(); });
    if (auto d = delegate_.lock()) d->sessionUploaderStartedUploading(*this);
    startCurrentAction();
}

void KVSessionUploader::cancel() { finish(false); }

// One failure may arrive both here and through the broadcast observer; the second cancel() finds
// the upload ended and does nothing.
std::function<void(const std::string&)> KVSessionUploader::endsWithoutAnswer() {
    // A request that ends without answer and without a broadcast (dropped, refused) ends the
    // upload as a failed one does.
    return [weak = weak_from_this()](const std::string&) {
        if (auto self = weak.lock()) self->cancel();
    };
}

void KVSessionUploader::finish(bool success) {
    if (!isUploading_) return;
    // The observer and the flag are cleared before the delegate is told, so the delegate may call
    // start() again from inside its finish message.
    failureObserver_.clear();
    isUploading_ = false;
    if (auto d = delegate_.lock()) d->sessionUploaderFinishedUploadingWithSuccess(*this, success);
}

std::string KVSessionUploader::currentAction() const {
    // Past the last step the empty name matches no action, so a late answer compared against it
    // cannot advance the index again.
    return currentActionIndex_ < static_cast<int>(uploadActions_.size())
               ? uploadActions_[static_cast<std::size_t>(currentActionIndex_)]
               : std::string();
}

void KVSessionUploader::startCurrentAction() {
    if (!isUploading_ || currentActionIndex_ >= static_cast<int>(uploadActions_.size())) return;
    const std::string action = currentAction();
    if (action == kActionUploadSession) actionUploadSession();
    else if (action == kActionUploadGeoImages) actionUploadGeoImages();
    else next();
}

void KVSessionUploader::next() {
    // A step whose answer came after the upload ended is done all the same: a later start()
    // goes on after it.
    const bool uploading = isUploading_;
    const float steps = static_cast<float>(uploadActions_.size());
    // Progress is reported before the index moves: with two steps, index 0 gives 1/2 = 0.5 and
    // index 1 gives 2/2 = 1.0.
    if (uploading) reportProgress(static_cast<float>(currentActionIndex_ + 1) / steps);
    ++currentActionIndex_;
    if (!uploading) return;
    // If the delegate cancelled during the progress report, both startCurrentAction() and finish()
    // return at once, yet the step stays counted as done.
    if (currentActionIndex_ < static_cast<int>(uploadActions_.size())) {
        startCurrentAction();
        return;
    }
    finish(true);
}

void KVSessionUploader::reportProgress(float progress) {
    if (auto d = delegate_.lock()) d->sessionUploaderChangedProgress(*this, progress);
}

// ---- the ride

void KVSessionUploader::actionUploadSession() {
    auto server = KVServerModule::sharedKVServerModule();
    if (!server || !session_) {
        cancel();
        return;
    }
    auto callback = KVServerCallback::make(shared_from_this(), &KVSessionUploader::actionUploadSessionFinishedWithGlobalId);
    callback.failed = endsWithoutAnswer();
    // Rides entered by hand use a request of their own; both kinds answer to the same method.
    if (session_->manuallyEntered()) server->requestUploadManualSessionWithTargetSelector(session_, callback);
    else server->requestUploadSessionWithTargetSelector(session_, callback);
}

void KVSessionUploader::actionUploadSessionFinishedWithGlobalId(const platform::Value& globalId) {
    const std::int64_t id = uploaderServerId(globalId);
    if (id <= 0 || !session_) {
        // Not on the service: the ride keeps its transfer state.
        cancel();
        return;
    }
    session_->setGlobalSessionID(id);
    if (auto storage = uploaderStorage()) {
        // The state is set to uploaded first and put back to 1 if the server id cannot be stored.
        // The index has not moved then, so the next start() repeats this step.
        storage->setTransferStateToUploadedForSession(session_);
        // Uploaded, but not stored as such: the upload is not done (a later one sends it again).
        if (!storage->updateGlobalSessionID(session_->lokalSessionID(), id)) {
            session_->setTransferState(1);
            cancel();
            return;
        }
    } else {
        session_->setTransferState(0);
    }
    // Guards against an answer arriving after this step was already passed, which would otherwise
    // skip the photos.
    if (currentAction() == kActionUploadSession) next();
}

// ---- the photos

void KVSessionUploader::actionUploadGeoImages() {
    auto storage = uploaderStorage();
    geoImages_ = storage && session_ ? storage->loadGeoImageDataForSession(session_->lokalSessionID())
                                     : std::vector<std::shared_ptr<KVGeoImage>>{};
    // Counts every photo loaded, including those about to be skipped, and stays fixed as the base
    // for progress while geoImages_ shrinks.
    numberOfGeoImagesToUpload_ = geoImages_.size();
    actionUploadSingleGeoImage();
}

void KVSessionUploader::actionUploadSingleGeoImage() {
    // Drops entries from the front until one can be sent: null entries, photos already uploaded
    // and unreadable files. Just the last kind is logged.
    while (!geoImages_.empty()) {
        const auto& image = geoImages_.front();
        if (image && !image->isUploaded() && uploaderPhotoReadable(*image)) break;
        if (image && !image->isUploaded())
            std::fprintf(stderr, "upload: the file of photo %d cannot be read; the photo is left out\n", image->imageId());
        geoImages_.erase(geoImages_.begin());
    }
    // Also reached when there were no photos or all were skipped, so a left-out photo does not
    // make the upload fail.
    if (geoImages_.empty()) {
        next();
        return;
    }
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) {
        cancel();
        return;
    }
    // The answer names its photo: one that comes late is never taken for the next one's.
    awaitedImage_ = geoImages_.front();
    // Filled in by hand because the selector has to carry the photo along with the answer; the
    // void pointer it receives is the uploader set as target.
    KVServerCallback callback;
    callback.target = weak_from_this();
    callback.selector = [image = awaitedImage_](void* uploader, const platform::Value& assetId) {
        static_cast<KVSessionUploader*>(uploader)->actionUploadSingleGeoImageFinished(image, assetId);
    };
    callback.failed = endsWithoutAnswer();
    server->requestUploadGeoImageTargetAndSelector(awaitedImage_, callback);
}

void KVSessionUploader::actionUploadSingleGeoImageFinished(const std::shared_ptr<KVGeoImage>& image,
                                                            const platform::Value& assetId) {
    const std::int64_t id = uploaderServerId(assetId);
    if (id <= 0 || !image) {
        cancel();
        return;
    }
    image->setGlobalId(id);
    image->setIsUploaded(true);
    if (auto storage = uploaderStorage()) storage->updateGeoImageDataAfterUpload(image);
    // Matched by imageId, not by pointer, since a restarted step reloads the list and may hold
    // another object for the same photo.
    std::erase_if(geoImages_, [&](const auto& p) { return p && p->imageId() == image->imageId(); });
    // An answer for another photo than the awaited one has been recorded by now, but must not
    // start a second request beside the one under way.
    if (image != awaitedImage_ || currentAction() != kActionUploadGeoImages) return;
    awaitedImage_.reset();
    // After the upload has ended, the step counts as done once no photo is left; otherwise a later
    // start() reloads the list and sends the rest.
    if (!isUploading_) {
        if (geoImages_.empty()) next();
        return;
    }
    const double steps = static_cast<double>(uploadActions_.size());
    const double total = static_cast<double>(numberOfGeoImagesToUpload_);
    const double done = total - static_cast<double>(geoImages_.size());
    // With four photos loaded and two left, done is 2 and the progress 1/2 + 1/2 * 2/4 = 0.75. The
    // total is at least 1 here, as the awaited photo came from that list.
    reportProgress(static_cast<float>(currentActionIndex_ / steps + (1.0 / steps) * done / total));
    actionUploadSingleGeoImage();
}
