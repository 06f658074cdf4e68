#pragma once
// Positions for a place name ("Graz", "Rue de la République, Lyon"), answered once on the main
// thread. By default a geocoding web service below the configured "reverseGeocoderBaseUrl"
// that answers GET <base>/search?format=jsonv2&limit=5&q=NAME with [{"lat": "..", "lon": ".."}];
// tests install a scripted one.
//
//   auto geocoder = ForwardGeocoder::create();
//   geocoder->geocodeAddressString("Graz", [](std::optional<std::vector<GeoPosition>> found) { ... });
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

class ForwardGeocoder : public std::enable_shared_from_this<ForwardGeocoder> {
public:
    // nullopt: the lookup failed; an empty list: nothing of that name.
    using Completion = std::function<void(std::optional<std::vector<GeoPosition>>)>;
    using Factory = std::function<std::shared_ptr<ForwardGeocoder>()>;

    static std::shared_ptr<ForwardGeocoder> create();
    static void setFactory(Factory factory);  // null: back to the web service

    virtual ~ForwardGeocoder() = default;
    // One lookup at a time; a new one replaces the one in progress.
    virtual void geocodeAddressString(const std::string& address, Completion completion) = 0;
    virtual void cancel() = 0;
};

class HttpForwardGeocoder : public ForwardGeocoder {
public:
    static constexpr double kTimeoutSeconds = 10.0;
    explicit HttpForwardGeocoder(std::string baseUrl);
    void geocodeAddressString(const std::string& address, Completion completion) override;
    void cancel() override;
    // The positions of an answer, in order; nullopt for a body that is not a list.
    static std::optional<std::vector<GeoPosition>> positionsFromAnswer(const std::string& body);

private:
    std::string baseUrl_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);  // main thread only
};

}  // namespace platform
