#pragma once
// One named place of the web service's place search. Archived (route search history) as a
// dictionary under "description", "latitude", "longitude", "name".
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"

class KVFServerGeolocationName {
public:
    static std::shared_ptr<KVFServerGeolocationName> geoLocationNameWithName(const std::string& name);
    static std::shared_ptr<KVFServerGeolocationName> geoLocationNameWithLatitudeAndLongitude(double latitude,
                                                                                             double longitude);
    // From one entry of the place search's answer; coordinates given as text are parsed.
    static std::shared_ptr<KVFServerGeolocationName> geoLocationNameWithInfoDict(const platform::Value& info);

    platform::Value archive() const;
    static std::shared_ptr<KVFServerGeolocationName> unarchive(const platform::Value& archived);
    std::shared_ptr<KVFServerGeolocationName> copy() const { return std::make_shared<KVFServerGeolocationName>(*this); }
    bool isEqualToGeoLocationName(const KVFServerGeolocationName& other) const;

    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    const std::optional<double>& longitude() const { return longitude_; }
    void setLongitude(std::optional<double> v) { longitude_ = v; }
    const std::optional<double>& latitude() const { return latitude_; }
    void setLatitude(std::optional<double> v) { latitude_ = v; }
    const std::optional<std::string>& description() const { return description_; }
    void setDescription(std::optional<std::string> v) { description_ = std::move(v); }

private:
    std::optional<std::string> name_;
    std::optional<double> longitude_;
    std::optional<double> latitude_;
    std::optional<std::string> description_;
};
