#pragma once
// POST "/assets/upload": a photo taken during a ride, as a multipart form (boundary "AaB03x",
// CR LF line breaks): the text fields (the ride's server id, position, the ride's distance and
// duration at the photo, caption, size, content type, file size, time), then the JPEG file
// from the image folder. Always logs in first; the form is made at each try, uncompressed.
//
// A photo whose file cannot be read is not sent: the try fails like a request that cannot be
// built ("No Connection" broadcast), so the photo is never marked uploaded with an empty file.
// Hands back the answer's "assetId" (a number above 0); an answer without one is a failure.
#include <memory>
#include <optional>
#include <string>

#include "framework/server/KVServerOperation.h"

class KVGeoImage;

class KVServerRequestUploadAsset : public KVServerOperation {
public:
    static constexpr const char* kBoundary = "AaB03x";

    explicit KVServerRequestUploadAsset(std::shared_ptr<KVGeoImage> geoImage);
    const std::shared_ptr<KVGeoImage>& geoImage() const { return geoImage_; }

    // The bytes of one text field.
    static std::string dataForKeyAndValue(const std::string& key, const std::string& value);
    // The whole form for the photo and its file's bytes; the ride's server id given.
    static std::string formForGeoImage(const KVGeoImage& image, std::int64_t sessionServerId, const std::string& file);

    std::optional<platform::HttpRequest> getNormalURLRequest() override;
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;

private:
    std::shared_ptr<KVGeoImage> geoImage_;
};
