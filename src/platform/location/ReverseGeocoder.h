#pragma once
// The place at a position: locality, sub-administrative area, administrative area and country,
// answered once on the main thread. What answers depends on the installed factory: by default
// a geocoding web service below a configured base address ("reverseGeocoderBaseUrl" of the
// configuration) that answers GET <base>/reverse?format=jsonv2&lat=..&lon=..&zoom=10 with
// {"address": {"city"|"town"|"village"|"hamlet", "county", "state", "country_code"}};
// tests install a scripted one. The web service is public and asks its clients to send at most
// one request a second and to cache: positions are rounded to two decimals (about 1 km, as fine
// as zoom 10 names places), requests spaced at least a second apart on the loop's clock, and
// answers kept (places for a day, failures for ten minutes). HTTPS only, this machine aside.
//
//   auto geocoder = ReverseGeocoder::create();
//   geocoder->reverseGeocode(48.2, 16.37, [](std::optional<Placemark> place) { ... });
//   geocoder->cancel();   // the answer is dropped
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct Placemark {
    std::string locality;
    std::string subAdministrativeArea;
    std::string administrativeArea;
    std::string countryCode;  // upper case, "AT"
};

class ReverseGeocoder : public std::enable_shared_from_this<ReverseGeocoder> {
public:
    using Completion = std::function<void(std::optional<Placemark>)>;  // nullopt: the lookup failed
    using Factory = std::function<std::shared_ptr<ReverseGeocoder>()>;

    static std::shared_ptr<ReverseGeocoder> create();
    // Null: back to the web service of the configuration.
    static void setFactory(Factory factory);

    virtual ~ReverseGeocoder() = default;
    // One lookup at a time; a new one replaces the one in progress.
    virtual void reverseGeocode(double latitude, double longitude, Completion completion) = 0;
    virtual void cancel() = 0;
};

// The geocoding web service: the request on a background thread, the answer on the main one.
class HttpReverseGeocoder : public ReverseGeocoder {
public:
    static constexpr double kTimeoutSeconds = 10.0;
    static constexpr double kSecondsBetweenRequests = 1.0;
    static constexpr double kPlaceCacheSeconds = 24 * 3600.0;
    static constexpr double kFailureCacheSeconds = 600.0;
    explicit HttpReverseGeocoder(std::string baseUrl);
    void reverseGeocode(double latitude, double longitude, Completion completion) override;
    void cancel() override;
    // The answer's place (nullopt for an answer without one).
    static std::optional<Placemark> placemarkFromAnswer(const std::string& body);
    // Forgets every kept answer and the time of the last request (tests, a new clock).
    static void clearCache();

private:
    std::string baseUrl_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);  // main thread only
};

}  // namespace platform
