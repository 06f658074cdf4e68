#pragma once
// The weather at the rider's position: fetched from a public weather service (current
// conditions), the place named by reverse geocoding, handed to the live ride screen by
// notification, and written into a ride when it stops (a weather class and the temperature).
//
// When to fetch: while listening for positions (from start-up, whenever the application becomes
// active, and at every ride start, until an observation arrived), a position starts a request
// when there is no observation yet, when the refresh interval (`weatherRefreshInterval`) has
// passed since the last request, or when it lies more than 25 000 m from the last request's
// position; never while a request runs or without an internet connection.
//
// The request: GET <base>/api/<key>/conditions/q/<lat>,<lon>.json with the position as
// "%.6f,%.6f", over HTTPS only (this machine aside), 5 s, on a thread of its own. After a failed
// or empty answer the next position asks again. The place name comes from the reverse geocoder,
// given the same position. Results are handed to the main thread, where the forecast is kept and
// both notifications are posted. A stopped ride is given the latest observation, whenever it
// was made.
//
// Main thread only, but for the request itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/core/KVModule.h"
#include "framework/server/KVWeatherForecast.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

namespace platform {
class ReverseGeocoder;
struct Placemark;
}

class KVWeatherModule : public KVModule, public std::enable_shared_from_this<KVWeatherModule> {
    KV_MODULE(KVWeatherModule)
public:
    static constexpr double kFetchDistanceMeters = 25000.0;
    static constexpr double kTimeoutSeconds = 5.0;
    static constexpr double kDefaultRefreshIntervalSeconds = 3600.0;

    KVWeatherModule() = default;
    ~KVWeatherModule() override;

    void startListeningForWeather();
    void startListeningForGPSUpdates();
    bool isListeningForGPSUpdates() const { return gpsObserver_.active(); }
    void notifiedGpsDataChanged(const platform::Notification& notification);
    void notifiedSessionWillStop();
    void getCurrentWeatherForCoordinates(KVWeatherCoordinates coordinates);

    // The observation of a weather answer; null when it has no "current_observation" object.
    static std::shared_ptr<KVWeather> parseJsonResponseDict(const platform::Value& answer, platform::Date parsedAt);
    // "Partly Cloudy" -> "partly_cloudy", unknown icons -> "".
    static std::string conditionForIcon(const std::string& icon);
    // 0 sunny (also partly cloudy), 1 cloudy, 2 rainy, 3 snowy, -1 anything else.
    static int weatherIntForSessionForCondition(const std::string& condition);
    // The request's address for a position.
    static std::string weatherAddressForCoordinates(KVWeatherCoordinates coordinates);

    bool updateWeatherWhenAppBecomesActive() const { return updateWhenActive_; }
    void setUpdateWeatherWhenAppBecomesActive(bool on) { updateWhenActive_ = on; }
    const std::shared_ptr<KVWeatherForecast>& weatherForecast() const { return weatherForecast_; }
    const std::shared_ptr<KVWeatherForecast>& tmpWeatherForecast() const { return tmpWeatherForecast_; }
    bool weatherRequestIsRunning() const { return weatherRequestIsRunning_; }
    double lastWeatherUpdate() const { return lastWeatherUpdate_; }
    const KVWeatherCoordinates& requestCoordinate() const { return requestCoordinate_; }

private:
    void weatherRequestFinished(const std::shared_ptr<KVWeatherForecast>& forecast, std::optional<platform::Value> answer);
    void placeFound(const std::shared_ptr<KVWeatherForecast>& forecast, const std::optional<platform::Placemark>& place);
    double refreshInterval() const;

    bool updateWhenActive_ = false;
    bool weatherRequestIsRunning_ = false;
    double lastWeatherUpdate_ = 0;  // seconds since 1970; 0 at creation and after a failure
    KVWeatherCoordinates requestCoordinate_;
    std::shared_ptr<KVWeatherForecast> tmpWeatherForecast_;
    std::shared_ptr<KVWeatherForecast> weatherForecast_;
    std::shared_ptr<platform::ReverseGeocoder> reverseGeocoder_;
    platform::ObserverBag listening_;
    platform::ObserverToken gpsObserver_;
};
