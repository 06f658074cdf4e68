/*
 * Sends photos as a chain: uploadNext() requests the front one, and its answer removes it and
 * calls uploadNext() again until the list is empty and done() ends the run. Only one request is
 * under way at a time, so the front of geoImages_ is the photo an answer belongs to.
 */
#include "app/share/ShareSessionActionGeoImages.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVGeoImage.h"
#include "framework/server/KVServerModule.h"

ShareSessionActionGeoImages::ShareSessionActionGeoImages(std::shared_ptr<KVSession> session,
                                                         std::vector<std::shared_ptr<KVGeoImage>> geoImages)
    : ShareSessionAction(std::move(session)), geoImages_(std::move(geoImages)) {
    setTitle(KVLocalizedString("Images", "Images"));
    setIconNamed("share_photos.png");
}

void ShareSessionActionGeoImages::runAction() {
    ShareSessionAction::runAction();
    // The total is fixed before uploaded photos are skipped, but sent ones have left the list. If
    // the second of three fails, the next run starts with two and counts from "Image 1/2".
    numberOfGeoImagesToUpload_ = static_cast<int>(geoImages_.size());
    uploadNext();
}

void ShareSessionActionGeoImages::uploadNext() {
    while (!geoImages_.empty() && (!geoImages_.front() || geoImages_.front()->isUploaded())) geoImages_.erase(geoImages_.begin());
    if (geoImages_.empty()) {
        done();
        return;
    }
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) return;
    server->requestUploadGeoImageTargetAndSelector(
        geoImages_.front(), requestCallback(&ShareSessionActionGeoImages::uploadGeoImageFinished));
    // With three photos and the first already uploaded, two remain, so 3 - 2 + 1 gives "Image
    // 2/3".
    const int current = numberOfGeoImagesToUpload_ - static_cast<int>(geoImages_.size()) + 1;
    setTitle(KVFillFormat(KVLocalizedString("Image %d/%d", "Image %d/%d"), {current, numberOfGeoImagesToUpload_}));
    postNotificationNameObjectUserObject(kNotifyReloadShareSessionTable, this);
}

void ShareSessionActionGeoImages::uploadGeoImageFinished(const platform::Value& assetId) {
    if (geoImages_.empty()) return;
    auto image = geoImages_.front();
    const std::int64_t id = assetId.toInt(-1);
    // A missing id reads as -1. The photo stays at the front unmarked, so another run tries it
    // again.
    if (id <= 0) {
        postNotificationNameObjectUserObject(
            kNotifyRESTRequestFailedWithObject, this,
            platform::Value(KVLocalizedString("The photo could not be uploaded.", "Photo upload answer without an id")));
        return;
    }
    image->setGlobalId(id);
    image->setIsUploaded(true);
    // The id and the flag must be set before this call, since the storage is handed the image
    // itself.
    if (auto storage = KVFramework::sharedKVFramework()->storage()) storage->updateGeoImageDataAfterUpload(image);
    geoImages_.erase(geoImages_.begin());
    uploadNext();
}
