/*
 * Builds place records from a name, a coordinate pair or a web-service dictionary, and turns them
 * into an archive dictionary and back. Every field is optional: a value of an unusable type leaves
 * its field empty, and archive() writes only the filled ones. The two dictionary readers differ in
 * what they accept as a coordinate.
 */
#include "framework/records/KVFServerGeolocationName.h"

#include <cstdlib>

namespace {

// Text goes through strtod, which reads a leading number: "48.2" gives 48.2, while text that
// starts with none gives 0 rather than an empty optional.
std::optional<double> number(const platform::Value& v) {
    if (v.isNumber()) return v.toDouble();
    if (const auto* s = v.asString()) return std::strtod(s->c_str(), nullptr);
    return std::nullopt;
}

std::optional<std::string> text(const platform::Value& v) {
    if (const auto* s = v.asString()) return *s;
    return std::nullopt;
}

}  // namespace

std::shared_ptr<KVFServerGeolocationName> KVFServerGeolocationName::geoLocationNameWithName(const std::string& name) {
    auto g = std::make_shared<KVFServerGeolocationName>();
    g->name_ = name;
    return g;
}

std::shared_ptr<KVFServerGeolocationName> KVFServerGeolocationName::geoLocationNameWithLatitudeAndLongitude(
    double latitude, double longitude) {
    auto g = std::make_shared<KVFServerGeolocationName>();
    g->latitude_ = latitude;
    g->longitude_ = longitude;
    return g;
}

std::shared_ptr<KVFServerGeolocationName> KVFServerGeolocationName::geoLocationNameWithInfoDict(
    const platform::Value& info) {
    auto g = std::make_shared<KVFServerGeolocationName>();
    g->name_ = text(info["name"]);
    g->description_ = text(info["description"]);
    g->latitude_ = number(info["latitude"]);
    g->longitude_ = number(info["longitude"]);
    return g;
}

platform::Value KVFServerGeolocationName::archive() const {
    platform::Dictionary d;
    if (description_) d["description"] = *description_;
    if (latitude_) d["latitude"] = *latitude_;
    if (longitude_) d["longitude"] = *longitude_;
    if (name_) d["name"] = *name_;
    return platform::Value(std::move(d));
}

std::shared_ptr<KVFServerGeolocationName> KVFServerGeolocationName::unarchive(const platform::Value& archived) {
    auto g = std::make_shared<KVFServerGeolocationName>();
    g->description_ = text(archived["description"]);
    // Only numeric coordinates are taken, the form archive() writes; text here leaves the field
    // empty instead of being parsed.
    g->latitude_ = archived["latitude"].isNumber() ? std::optional<double>(archived["latitude"].toDouble()) : std::nullopt;
    g->longitude_ =
        archived["longitude"].isNumber() ? std::optional<double>(archived["longitude"].toDouble()) : std::nullopt;
    g->name_ = text(archived["name"]);
    return g;
}

// Two empty fields match, an empty and a filled one do not; coordinates are compared exactly, with
// no tolerance.
bool KVFServerGeolocationName::isEqualToGeoLocationName(const KVFServerGeolocationName& o) const {
    return name_ == o.name_ && description_ == o.description_ && latitude_ == o.latitude_ && longitude_ == o.longitude_;
}
