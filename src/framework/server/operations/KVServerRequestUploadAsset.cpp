/*
 * Sends one photo together with the figures of the moment it was taken. The constructor hands the
 * base class no body; getNormalURLRequest reads the file, has a bare request built, looks up the
 * ride and only then attaches the form. Because this happens at each try, a ride that has gained
 * its server id since the last try is sent with the new id.
 */
#include "framework/server/operations/KVServerRequestUploadAsset.h"

#include <cstdio>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVGeoImage.h"
#include "framework/records/KVSession.h"
#include "framework/server/operations/KVServerRequestBodies.h"
#include "platform/Files.h"

namespace {

constexpr const char* kAssetCrLf = "\r\n";

}  // namespace

KVServerRequestUploadAsset::KVServerRequestUploadAsset(std::shared_ptr<KVGeoImage> geoImage)
    : KVServerOperation("/assets/upload", "POST", {}), geoImage_(std::move(geoImage)) {
    setAlwaysPerformLoginFirst(true);
}

// Key "width" with value "640" gives the line "--AaB03x", the disposition line with name=width, an
// empty line and "640", each ended by CR LF. The empty line parts the headers from the value.
std::string KVServerRequestUploadAsset::dataForKeyAndValue(const std::string& key, const std::string& value) {
    return std::string("--") + kBoundary + kAssetCrLf + "Content-Disposition: form-data; name=" + key + kAssetCrLf +
           kAssetCrLf + value + kAssetCrLf;
}

std::string KVServerRequestUploadAsset::formForGeoImage(const KVGeoImage& image, std::int64_t sessionServerId,
                                                        const std::string& file) {
    const auto& location = image.currentLocation();
    // A photo without a time counts as 0. The time is cut to whole seconds here and multiplied by
    // 1000 below, so 12.7 s is sent as 12000.
    const std::int64_t takenAt = image.timestamp() ? static_cast<std::int64_t>(image.timestamp()->secondsSince1970) : 0;
    std::string form;
    // The 1024 bytes are room for the text fields, to spare regrowing around a large file; a
    // longer form still works.
    form.reserve(file.size() + 1024);
    form += dataForKeyAndValue("runSessionId", kvserver::format("%lld", static_cast<long long>(sessionServerId)));
    // Without a position both coordinates are sent as 0.000000; the fields are never left out.
    form += dataForKeyAndValue("longitude", kvserver::format("%f", location ? location->longitude : 0.0));
    form += dataForKeyAndValue("latitude", kvserver::format("%f", location ? location->latitude : 0.0));
    form += dataForKeyAndValue("sessionDistance", kvserver::format("%d", static_cast<int>(image.distance())));
    form += dataForKeyAndValue("sessionDuration", kvserver::format("%d", image.duration()));
    form += dataForKeyAndValue("description", image.note());
    form += dataForKeyAndValue("width", kvserver::format("%d", image.width()));
    form += dataForKeyAndValue("height", kvserver::format("%d", image.height()));
    form += dataForKeyAndValue("contentType", "image/jpeg");
    form += dataForKeyAndValue("assetSize", kvserver::format("%d", static_cast<int>(file.size())));
    form += dataForKeyAndValue("recordingTimestamp", kvserver::format("%lld", static_cast<long long>(takenAt) * 1000LL));
    form += std::string("--") + kBoundary + kAssetCrLf;
    form += "Content-Disposition: form-data; name=\"asset\"; filename=\"image.jpg\"";
    form += kAssetCrLf;
    form += "Content-Type: image/jpeg";
    form += kAssetCrLf;
    form += kAssetCrLf;
    // Appending a std::string goes by its length, so zero bytes inside the JPEG are kept; a "%s"
    // format would stop at the first.
    form += file;
    form += kAssetCrLf;
    // The two hyphens after the boundary close the form; no part may follow.
    form += std::string("--") + kBoundary + "--";
    return form;
}

std::optional<platform::HttpRequest> KVServerRequestUploadAsset::getNormalURLRequest() {
    if (!geoImage_) return std::nullopt;
    auto file = platform::files::read(KVHelper::getImagePathForFileName(geoImage_->fileName()));
    if (!file) {
        std::fprintf(stderr, "web service: the photo %d cannot be read; it is not uploaded\n", geoImage_->imageId());
        return std::nullopt;
    }
    // The null body is a placeholder: the form and its content type are set on the finished
    // request below.
    auto request = requestFor(requestURL(), requestHttpMethod(), platform::Value());
    if (!request) return std::nullopt;
    // Stays -1, and is sent as such, when there is no storage, the ride is not found or its local
    // id is -1.
    std::int64_t rideServerId = -1;
    if (auto storage = KVFramework::sharedKVFramework()->storage())
        if (auto ride = storage->getSessionInfo(geoImage_->sessionId()); ride && ride->lokalSessionID() != -1)
            rideServerId = ride->globalSessionID();
    request->body = formForGeoImage(*geoImage_, rideServerId, *file);
    // The header must name the same boundary that the form uses, or the parts cannot be split.
    request->setHeader("Content-Type", std::string("multipart/form-data; boundary=") + kBoundary);
    return request;
}

platform::Value KVServerRequestUploadAsset::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    return positiveIdOrFailure(answer, "assetId");
}
