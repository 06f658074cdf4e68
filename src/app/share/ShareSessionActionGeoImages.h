#pragma once
// Uploads the ride's photos one at a time, skipping those already on the service; the row
// counts them ("Image 2/3"). Each answer is stored at once, so a repeated run sends only the
// rest.
#include <vector>

#include "app/share/ShareSessionAction.h"
#include "platform/Value.h"

class KVGeoImage;

class ShareSessionActionGeoImages : public ShareSessionAction {
public:
    ShareSessionActionGeoImages(std::shared_ptr<KVSession> session, std::vector<std::shared_ptr<KVGeoImage>> geoImages);
    void runAction() override;
    // The service's answer: the photo's server id.
    void uploadGeoImageFinished(const platform::Value& assetId);

    const std::vector<std::shared_ptr<KVGeoImage>>& geoImages() const { return geoImages_; }
    void setGeoImages(std::vector<std::shared_ptr<KVGeoImage>> images) { geoImages_ = std::move(images); }
    int numberOfGeoImagesToUpload() const { return numberOfGeoImagesToUpload_; }

private:
    void uploadNext();

    std::vector<std::shared_ptr<KVGeoImage>> geoImages_;
    int numberOfGeoImagesToUpload_ = 0;
};
