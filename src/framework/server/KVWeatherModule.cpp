/*
 * Turns position notifications into weather requests and keeps their results. A position that
 * passes the checks in notifiedGpsDataChanged starts a reverse geocoding lookup and a background
 * HTTP request, which fill one shared forecast object in whichever order they finish. That object
 * is held as tmpWeatherForecast_ while it is being filled and becomes weatherForecast_ once it has
 * an observation, which also ends the listening for positions. Background work and callbacks hold
 * the module weakly, and the HTTP result is posted to the main loop before any member changes.
 * startListeningForWeather has to run first, since it registers the handlers for ride starts and
 * stops.
 */
#include "framework/server/KVWeatherModule.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/session/SessionModule.h"
#include "platform/ApplicationEvents.h"
#include "platform/Geo.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/location/ReverseGeocoder.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"

KV_REGISTER_MODULE(KVWeatherModule)

KVWeatherModule::~KVWeatherModule() {
    if (reverseGeocoder_) reverseGeocoder_->cancel();
}

void KVWeatherModule::startListeningForWeather() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Emptied first, so that a second call does not leave two sets of handlers registered.
    listening_.clear();
    // The flag is read here only: setting it later has no effect until this method runs again.
    // When it is off, listening for positions begins with a ride start.
    if (updateWhenActive_) {
        center.observe(listening_, platform::kApplicationDidBecomeActive, nullptr,
                       [this](const auto&) { startListeningForGPSUpdates(); });
        startListeningForGPSUpdates();
    }
    center.observe(listening_, kNotifySessionWillStop, nullptr, [this](const auto&) { notifiedSessionWillStop(); });
    center.observe(listening_, kNotifySessionDidStart, nullptr, [this](const auto&) { startListeningForGPSUpdates(); });
}

void KVWeatherModule::startListeningForGPSUpdates() {
    // The new token replaces the old one, so repeated calls leave one position observer.
    // weatherRequestFinished drops it after an observation, and this call brings it back.
    gpsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyGpsUnfiltered, nullptr, [this](const platform::Notification& n) { notifiedGpsDataChanged(n); });
}

double KVWeatherModule::refreshInterval() const {
    const auto& s = settings();
    // Missing settings count as 0, and 0 or a negative interval falls back to the default of 3600
    // seconds.
    const double interval = s ? static_cast<double>(s->weatherRefreshInterval()) : 0.0;
    return interval > 0 ? interval : kDefaultRefreshIntervalSeconds;
}

void KVWeatherModule::notifiedGpsDataChanged(const platform::Notification& n) {
    // A position arriving during a request is dropped, not queued; a later one is judged afresh.
    if (weatherRequestIsRunning_) return;
    KVWeatherCoordinates here;
    if (auto location = n.userObjectAs<const platform::Location>()) {
        here = {location->latitude, location->longitude};
    } else if (auto point = n.userObjectAs<KVLocation>()) {
        here = {point->latitude(), point->longitude()};
    } else {
        return;
    }
    auto reachability = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
    // Returns before the request time and position are recorded, so being offline does not use up
    // the interval.
    if (!reachability || !reachability->isInternetReachable()) return;

    const double distance = platform::geo::distanceMeters(here.latitude, here.longitude, requestCoordinate_.latitude,
                                                          requestCoordinate_.longitude);
    // Age and distance count only if the last request brought an observation. After a failure the
    // pointer is null, and after an empty answer currentWeather() is null, so both cases go
    // straight to a new request.
    if (tmpWeatherForecast_ && tmpWeatherForecast_->currentWeather()) {
        const double now = platform::MainLoop::main().now();
        // Strictly greater: with an interval of 3600 and an update at 10000, a position at 13600
        // is still fresh and one at 13601 is stale.
        const bool stale = now - lastWeatherUpdate_ > refreshInterval();
        // Written as a negated "greater than" so that a distance that is not a number counts as
        // near and does not start a request.
        if (!stale && !(distance > kFetchDistanceMeters)) return;
    }

    lastWeatherUpdate_ = platform::MainLoop::main().now();
    requestCoordinate_ = here;
    getCurrentWeatherForCoordinates(here);
}

std::string KVWeatherModule::weatherAddressForCoordinates(KVWeatherCoordinates c) {
    auto framework = KVFramework::sharedKVFramework();
    std::string base = framework->weatherServiceBaseUrl();
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Ample for valid positions: 52.5 and 13.4 give "52.500000,13.400000.json", and the longest,
    // with -90 and -180 degrees, takes 27 characters.
    char position[80];
    std::snprintf(position, sizeof position, "%.6f,%.6f.json", c.latitude, c.longitude);
    return base + "/api/" + framework->weatherServiceApiKey() + "/conditions/q/" + position;
}

void KVWeatherModule::getCurrentWeatherForCoordinates(KVWeatherCoordinates coordinates) {
    // Each request fills an object of its own, so a late callback of an earlier request cannot
    // write into the newer forecast.
    auto forecast = std::make_shared<KVWeatherForecast>();
    tmpWeatherForecast_ = forecast;
    // Marked running before anything else can ask again.
    weatherRequestIsRunning_ = true;

    std::weak_ptr<KVWeatherModule> weak = weak_from_this();
    if (reverseGeocoder_) reverseGeocoder_->cancel();
    reverseGeocoder_ = platform::ReverseGeocoder::create();
    if (reverseGeocoder_)
        reverseGeocoder_->reverseGeocode(coordinates.latitude, coordinates.longitude,
                                         [weak, forecast](std::optional<platform::Placemark> place) {
                                             if (auto self = weak.lock()) self->placeFound(forecast, place);
                                         });

    // Built before the job starts, so the background thread works on a copied string and does not
    // read the framework's configuration.
    const std::string address = weatherAddressForCoordinates(coordinates);
    forecast->setCoordinates(coordinates);
    platform::runInBackground([weak, forecast, address] {
        // Stays empty when the request fails, the body is not JSON or its top level is not a
        // dictionary; weatherRequestFinished treats all three as a failure.
        std::optional<platform::Value> answer;
        // The rider's position never travels unencrypted.
        if (!platform::url::isEncryptedOrLoopback(address)) {
            std::fprintf(stderr, "weather: refused a plain-http weather service address\n");
            // A refusal is reported like any failure; without this the running flag would stay set
            // and later positions would be dropped.
            platform::MainLoop::main().post([weak, forecast] {
                if (auto self = weak.lock()) self->weatherRequestFinished(forecast, std::nullopt);
            });
            return;
        }
        platform::HttpRequest request;
        request.url = address;
        request.connectTimeout = kTimeoutSeconds;
        request.totalTimeout = kTimeoutSeconds;
        request.maxResponseBytes = 1 << 20;
        request.setHeader("Accept-Language", "en-us");
        request.setHeader("Cache-Control", "no-cache");
        platform::HttpResponse response = platform::HttpClient::perform(request);
        if (response.isSuccess())
            if (auto parsed = platform::json::parse(response.body); parsed && parsed->isDictionary())
                answer = std::move(*parsed);
        platform::MainLoop::main().post([weak, forecast, answer = std::move(answer)] {
            if (auto self = weak.lock()) self->weatherRequestFinished(forecast, answer);
        });
    });
}

void KVWeatherModule::weatherRequestFinished(const std::shared_ptr<KVWeatherForecast>& forecast,
                                             std::optional<platform::Value> answer) {
    // Cleared for every outcome, before the early return below, or no further position could start
    // a request.
    weatherRequestIsRunning_ = false;
    const double now = platform::MainLoop::main().now();
    if (!answer) {
        // The next position asks again; screens keep the last good forecast.
        lastWeatherUpdate_ = 0;
        // Compared first, because a newer request may have put its own forecast here in the
        // meantime.
        if (tmpWeatherForecast_ == forecast) tmpWeatherForecast_.reset();
        return;
    }
    forecast->setCurrentWeather(parseJsonResponseDict(*answer, platform::Date{now}));
    lastWeatherUpdate_ = now;
    if (forecast->currentWeather()) {
        // Stored before the notification goes out, so an observer that reads weatherForecast() in
        // its handler gets the new one.
        weatherForecast_ = forecast;
        postNotificationNameObjectUserObject(kNotifyWeatherDidUpdate, this, platform::Value::object(forecast));
        gpsObserver_.reset();
    } else {
        // No observation: still listening, and the next position asks again.
        postNotificationNameObjectUserObject(kNotifyWeatherDidUpdate, this);
    }
}

void KVWeatherModule::placeFound(const std::shared_ptr<KVWeatherForecast>& forecast,
                                 const std::optional<platform::Placemark>& place) {
    // The forecast keeps its empty locality and no notification is posted; the weather request
    // goes on regardless.
    if (!place) {
        if (reverseGeocoder_) reverseGeocoder_->cancel();
        return;
    }
    // Falls back from the town to the wider areas; the name may still end up empty.
    std::string name = place->locality;
    if (name.empty()) name = place->subAdministrativeArea;
    if (name.empty()) name = place->administrativeArea;
    forecast->setLocality(name);
    forecast->setCountryCode(place->countryCode);
    // May come before the weather answer, so observers must expect a null currentWeather() in this
    // forecast.
    postNotificationNameObjectUserObject(kNotifyWeatherLocationDidChanged, this, platform::Value::object(forecast));
}

std::string KVWeatherModule::conditionForIcon(const std::string& icon) {
    // Spaces go and letters become lower case: "Mostly Sunny" turns into "mostlysunny". The cast
    // to unsigned char is needed because tolower is undefined for negative values.
    std::string key;
    for (const char c : icon)
        if (c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Group {
        std::initializer_list<const char*> icons;
        const char* condition;
    };
    static const Group groups[] = {{{"clear", "mostlysunny", "sunny"}, "sunny"},
                                   {{"partlysunny", "partlycloudy", "hazy"}, "partly_cloudy"},
                                   {{"cloudy", "fog", "mostlycloudy"}, "cloudy"},
                                   {{"rain", "tstorms", "tstorm"}, "rainy"},
                                   {{"flurries", "sleet", "snow"}, "snowy"}};
    // The whole key must match: "rain" gives "rainy", but a longer word that merely contains
    // "rain" gives the empty string.
    for (const Group& g : groups)
        for (const char* i : g.icons)
            if (key == i) return g.condition;
    return {};
}

int KVWeatherModule::weatherIntForSessionForCondition(const std::string& condition) {
    if (condition == "sunny" || condition == "partly_cloudy") return 0;
    if (condition == "cloudy") return 1;
    if (condition == "rainy") return 2;
    if (condition == "snowy") return 3;
    return -1;
}

std::shared_ptr<KVWeather> KVWeatherModule::parseJsonResponseDict(const platform::Value& answer, platform::Date parsedAt) {
    const platform::Value& o = answer["current_observation"];
    if (!o.isDictionary()) return nullptr;
    auto weather = std::make_shared<KVWeather>();
    // Rounds halves away from zero, so 21.5 becomes 22 and -3.5 becomes -4. Infinite values and
    // NaN become 0.
    auto whole = [](const platform::Value& v) {
        const double d = v.toDouble();
        return std::isfinite(d) ? static_cast<float>(std::round(d)) : 0.0f;
    };
    weather->setTempInCelsius(whole(o["temp_c"]));
    weather->setTempInFahrenheit(whole(o["temp_f"]));
    weather->setWindSpeedInMph(whole(o["wind_mph"]));
    // Limited while still 64 bits wide, so the narrowing cannot overflow: 5000 becomes 720. Values
    // inside the limits are kept as they come, so -10 is not turned into 350.
    weather->setWindDegrees(static_cast<std::int32_t>(std::clamp<std::int64_t>(o["wind_degrees"].toInt(), -360, 720)));
    weather->setCondition(conditionForIcon(o["icon"].toString()));
    std::string humidity = o["relative_humidity"].toString();
    // "45%" becomes "45" and can be read as a number; the limit below then turns 130 into 100.
    std::erase(humidity, '%');
    weather->setHumidityInPercent(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(platform::Value(humidity).toInt(), 0, 100)));
    weather->setForecastDate(parsedAt);
    return weather;
}

void KVWeatherModule::notifiedSessionWillStop() {
    // Without an observation the ride's weather and temperature stay as they are.
    if (!weatherForecast_ || !weatherForecast_->currentWeather()) return;
    auto sessions = SessionModule::sharedSessionModule();
    auto ride = sessions ? sessions->curSession() : nullptr;
    if (!sessions || !sessions->sessionValid() || !ride) return;
    const auto& observation = *weatherForecast_->currentWeather();
    // An unknown condition gives -1 and leaves the ride's weather class alone, while the
    // temperature is still written.
    if (const int kind = weatherIntForSessionForCondition(observation.condition()); kind >= 0) ride->setWeather(kind);
    ride->setTemperature(observation.tempInCelsius());
    if (auto store = KVFramework::sharedKVFramework()->storage()) store->updateAdditionalSessionInfo(ride);
}
