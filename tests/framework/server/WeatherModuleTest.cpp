// The weather module against the stand-in weather and geocoding services: when it asks, what it
// reads, what reaches the screens (on the main thread), and what a stopped ride is given.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVWeatherModule.h"
#include "framework/session/SessionModule.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/Geo.h"
#include "platform/MainLoop.h"
#include "platform/location/ReverseGeocoder.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/weather/FakeWeatherService.h"

namespace {

using testsupport::FakeWeatherService;

// Replaces the base method without calling it, so `written` holds one entry per call in call
// order. A ride that must get no weather shows up as an empty list, not as an entry with default
// values.
class WeatherStorage : public KVMemoryStorage {
public:
    std::vector<std::pair<int, float>> written;  // weather class, temperature
    void updateAdditionalSessionInfo(const KVSessionRef& s) override { written.emplace_back(s->weather(), s->temperature()); }
};

// The stand-in geocoding service, and the positions the module hands it.
class RecordingGeocoder : public platform::HttpReverseGeocoder {
public:
    // Keeps only a bare pointer to the caller's list, so that list must outlive every geocoder
    // made with it.
    RecordingGeocoder(std::string base, std::vector<std::pair<double, double>>* given)
        : HttpReverseGeocoder(std::move(base)), given_(given) {}
    // The position is noted before the real lookup starts, so it counts even if that lookup fails
    // or is answered from the cache.
    void reverseGeocode(double latitude, double longitude, Completion completion) override {
        given_->emplace_back(latitude, longitude);
        HttpReverseGeocoder::reverseGeocode(latitude, longitude, std::move(completion));
    }

private:
    std::vector<std::pair<double, double>>* given_;
};

class WeatherModuleTest : public testsupport::FrameworkTest {
protected:
    // The service starts first because its address goes into both the geocoder factory and the
    // framework. Factory, address, key and settings are in place before the modules are created,
    // so no module can pick up an earlier value. A failed start ends SetUp, and the test body is
    // then skipped.
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_NE(service.start(), 0);
        const std::string base = service.baseUrl();
        // `base` is captured by value because it is local to SetUp. `this` is captured for
        // `geocoded`, so the factory must be taken out again before the fixture goes away.
        platform::ReverseGeocoder::setFactory([this, base] { return std::make_shared<RecordingGeocoder>(base, &geocoded); });
        // The cache is shared by all geocoders. A place left there by an earlier test would be
        // found without a request and upset the count of place requests.
        platform::HttpReverseGeocoder::clearCache();
        auto framework = KVFramework::sharedKVFramework();
        framework->setWeatherServiceBaseUrl(base);
        framework->setWeatherServiceApiKey("0123456789abcdef");
        settings->setLastSportType(1);
        framework->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, storage,
            {KVFInternetReachabilityModule::moduleClass(), SessionModule::moduleClass(), KVWeatherModule::moduleClass()});
        weather = KVWeatherModule::sharedKVWeatherModule();
        weather->setUpdateWeatherWhenAppBecomesActive(true);
        weather->startListeningForWeather();
        auto& center = platform::NotificationCenter::defaultCenter();
        // SetUp runs on the thread that later drives the main loop, so its id is the one that each
        // update is compared with.
        const auto mainThread = std::this_thread::get_id();
        center.observe(bag, kNotifyWeatherDidUpdate, weather.get(), [this, mainThread](const platform::Notification& n) {
            updates.push_back(n.userObjectAs<KVWeatherForecast>());
            // Once false this stays false, so a single update on another thread is enough to fail
            // the check at the end.
            onMain = onMain && std::this_thread::get_id() == mainThread;
        });
        center.observe(bag, kNotifyWeatherLocationDidChanged, weather.get(), [this](const platform::Notification& n) {
            places.push_back(n.userObjectAs<KVWeatherForecast>()->locality());
        });
    }
    // Observers go first, so nothing can write to the recorded lists during the teardown. The
    // factory is removed because it holds `this`, and the service stops last so that it is still
    // there while the framework is taken down.
    void TearDown() override {
        bag.clear();
        weather.reset();
        platform::ReverseGeocoder::setFactory(nullptr);
        FrameworkTest::TearDown();
        service.stop();
    }

    // Feeds the module the way the GPS does, by notification. The module handles it before this
    // returns, which is why tests can check for a running request on the very next line.
    void position(double lat, double lon) {
        auto location = std::make_shared<platform::Location>();
        location->latitude = lat;
        location->longitude = lon;
        location->horizontalAccuracy = 5;
        postNotificationNameObjectUserObject(kNotifyGpsUnfiltered, nullptr,
                                             platform::Value::object(platform::LocationRef(location)));
    }
    // Waits until the request in progress (if any) has been answered on the main thread.
    bool answered() {
        // False means that the request was still running after the time limit. The comma
        // expression only turns the idle run into true: it lets work already queued on the main
        // loop finish before the test looks at results. With no request running it returns without
        // waiting for one, so it does not prove that one was sent.
        return platform::MainLoop::main().runUntil([&] { return !weather->weatherRequestIsRunning(); }, 10) &&
               (platform::MainLoop::main().runUntilIdle(), true);
    }
    // Counts weather requests only; place lookups are counted separately by `placeRequestCount()`.
    std::size_t asked() const { return service.positionsAsked().size(); }

    // Declared first and therefore destroyed last, after the module, storage and settings that the
    // tests use with it.
    FakeWeatherService service;
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<WeatherStorage> storage = std::make_shared<WeatherStorage>();
    std::shared_ptr<KVWeatherModule> weather;
    platform::ObserverBag bag;
    std::vector<std::shared_ptr<KVWeatherForecast>> updates;
    std::vector<std::string> places;
    std::vector<std::pair<double, double>> geocoded;
    // Starts true, so it says something only in a test that also checks that an update arrived.
    bool onMain = true;
};

TEST_F(WeatherModuleTest, TheFirstPositionFetchesTheWeatherAndThePlace) {
    position(48.306940, 14.285830);
    EXPECT_TRUE(weather->weatherRequestIsRunning());
    position(48.4, 14.3);  // while a request runs: ignored
    ASSERT_TRUE(answered());
    // The place lookup is a request of its own and may end after the weather request that
    // `answered()` waits for, so it needs its own wait.
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return !places.empty(); }, 10));
    ASSERT_EQ(asked(), 1u);
    // The position as it came, to six decimals, to both lookups.
    EXPECT_EQ(service.positionsAsked()[0], std::make_pair(48.306940, 14.285830));
    EXPECT_EQ(geocoded, (std::vector<std::pair<double, double>>{{48.306940, 14.285830}}));
    ASSERT_EQ(service.placeRequestCount(), 1u);
    EXPECT_EQ(service.keysUsed()[0], "0123456789abcdef");
    // The service's list can hold other requests too, so the path picks out the weather ones. The
    // key is part of the path, and the coordinates keep their trailing zeros: 48.30694 is sent as
    // 48.306940.
    for (const auto& r : service.requests())
        if (r.path.find("/conditions/") != std::string::npos) {
            EXPECT_EQ(r.path, "/api/0123456789abcdef/conditions/q/48.306940,14.285830.json");
            EXPECT_EQ(r.header("Accept-Language"), "en-us");
        }

    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(onMain);
    auto forecast = weather->weatherForecast();
    ASSERT_TRUE(forecast && forecast->currentWeather());
    // Compares pointers: observers get the very object that the module keeps, not an equal copy.
    EXPECT_EQ(updates[0], forecast);
    const KVWeather& w = *forecast->currentWeather();
    EXPECT_FLOAT_EQ(w.tempInCelsius(), 18.0f);     // 18.4
    // Each unit is rounded from its own reading. Converting the rounded 18 °C would give 64.4 and
    // so 64, not 65.
    EXPECT_FLOAT_EQ(w.tempInFahrenheit(), 65.0f);  // 65.12
    EXPECT_FLOAT_EQ(w.windSpeedInMph(), 8.0f);     // 7.6
    EXPECT_EQ(w.windDegrees(), 250);
    EXPECT_EQ(w.humidityInPercent(), 65);
    EXPECT_EQ(w.condition(), "partly_cloudy");
    EXPECT_EQ(places, (std::vector<std::string>{"Linz"}));
    EXPECT_EQ(forecast->countryCode(), "AT");
    EXPECT_FALSE(weather->isListeningForGPSUpdates());  // until the next ride or activation
}

TEST_F(WeatherModuleTest, WithinTheRefreshIntervalOnlyMoreThan25000MetresAsksAgain) {
    const double lat = 47.0, lon = 15.0;
    position(lat, lon);
    ASSERT_TRUE(answered());
    ASSERT_EQ(asked(), 1u);
    // A successful fetch ends the listening, so without this call the next positions would be
    // ignored whatever their distance.
    weather->startListeningForGPSUpdates();

    // Length of one degree along a meridian. Moving only in latitude keeps the sum independent of
    // longitude; 25000 m is about 0.225 degrees.
    const double metresPerDegree = platform::geo::kEarthRadiusMeters * M_PI / 180.0;
    const double at25000 = lat + 25000.0 / metresPerDegree;
    // Guards the test itself: if rounding put this point slightly beyond 25000 m, the module would
    // rightly ask and the next check would fail for the wrong reason.
    ASSERT_LE(platform::geo::distanceMeters(lat, lon, at25000, lon), 25000.0);
    position(at25000, lon);
    EXPECT_FALSE(weather->weatherRequestIsRunning());
    const double at25001 = lat + 25001.0 / metresPerDegree;
    // Only one metre from the position just ignored, yet it asks. The distance is measured from
    // the last fetched position, and an ignored one does not move that point.
    position(at25001, lon);
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked(), 2u);

    // Once the interval has passed, the same place asks again.
    weather->startListeningForGPSUpdates();
    position(at25001, lon);
    EXPECT_EQ(asked(), 2u);
    // One second past the interval, so that time alone, at zero distance, causes the request.
    platform::MainLoop::main().advance(settings->weatherRefreshInterval() + 1);
    position(at25001, lon);
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked(), 3u);
}

TEST_F(WeatherModuleTest, ConditionsAndHumidityAreReadAsTheServiceWritesThem) {
    struct Case {
        const char* icon;
        const char* condition;
        // Class stored with a ride: 0 for sunny or partly cloudy, 1 cloudy, 2 rainy, 3 snowy, -1
        // when the condition is empty.
        int sessionWeather;
    };
    // Case and spaces in the icon do not matter, as "Partly Cloudy" shows. An icon that is not
    // recognised, such as "chancerain", gives an empty condition, but the observation is still
    // read.
    const Case cases[] = {{"Partly Cloudy", "partly_cloudy", 0}, {"clear", "sunny", 0},   {"mostlysunny", "sunny", 0},
                          {"hazy", "partly_cloudy", 0},         {"fog", "cloudy", 1},    {"mostlycloudy", "cloudy", 1},
                          {"tstorms", "rainy", 2},              {"sleet", "snowy", 3},   {"chancerain", "", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        auto w = KVWeatherModule::parseJsonResponseDict(FakeWeatherService::observation(-2.5, c.icon, "65%"), {});
        ASSERT_TRUE(w);
        EXPECT_EQ(w->condition(), c.condition);
        EXPECT_EQ(KVWeatherModule::weatherIntForSessionForCondition(w->condition()), c.sessionWeather);
        EXPECT_EQ(w->humidityInPercent(), 65);
        // -2.5 separates the ways of rounding: half to even or half up would give -2.
        EXPECT_FLOAT_EQ(w->tempInCelsius(), -3.0f);  // halves away from zero
    }
    // No observation at all, or one that is not a dictionary, gives null instead of a forecast
    // with empty values.
    EXPECT_FALSE(KVWeatherModule::parseJsonResponseDict(platform::Dictionary{{"response", 1}}, {}));
    EXPECT_FALSE(KVWeatherModule::parseJsonResponseDict(platform::Dictionary{{"current_observation", "none"}}, {}));
}

TEST_F(WeatherModuleTest, FailuresKeepTheLastGoodForecastAndTheNextPositionAsksAgain) {
    auto& loop = platform::MainLoop::main();
    position(48.0, 14.0);
    ASSERT_TRUE(answered());
    auto good = weather->weatherForecast();
    weather->startListeningForGPSUpdates();
    // The position stays the same throughout this test, so only the passed interval makes the
    // first repeat ask.
    loop.advance(settings->weatherRefreshInterval() + 1);

    service.setRawAnswer("<html>busy</html>");
    position(48.0, 14.0);
    ASSERT_TRUE(answered());
    // Zero marks the last attempt as failed. That lets the next position ask at once, with no
    // further time or distance.
    EXPECT_EQ(weather->lastWeatherUpdate(), 0);
    EXPECT_FALSE(weather->tmpWeatherForecast());
    EXPECT_EQ(updates.size(), 1u);  // nothing announced
    EXPECT_EQ(weather->weatherForecast(), good);
    EXPECT_EQ(asked(), 2u);

    // The very next position asks again; an answer without an observation is announced without
    // a forecast, and the next position after it asks again too.
    service.setAnswer(platform::Dictionary{{"response", platform::Dictionary{}}});
    position(48.0, 14.0);
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked(), 3u);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_FALSE(updates[1]);
    EXPECT_EQ(weather->weatherForecast(), good);
    EXPECT_TRUE(weather->isListeningForGPSUpdates());

    // Listening was not restarted after either failure; only a success ends it, so this position
    // still gets through.
    service.setAnswer(FakeWeatherService::observation(9.0, "rain"));
    position(48.0, 14.0);
    ASSERT_TRUE(answered());
    EXPECT_EQ(asked(), 4u);
    ASSERT_TRUE(weather->weatherForecast() && weather->weatherForecast()->currentWeather());
    EXPECT_NE(weather->weatherForecast(), good);
    EXPECT_FLOAT_EQ(weather->weatherForecast()->currentWeather()->tempInCelsius(), 9.0f);
}

// During an outage every position after a failed request asks again, but never while one runs.
TEST_F(WeatherModuleTest, DuringAnOutageOneRequestRunsAtATime) {
    auto& loop = platform::MainLoop::main();
    service.setDown(true);
    // The delay keeps each request open long enough for the second position of the round to arrive
    // while it runs.
    service.setAnswerDelay(0.2);
    for (int second = 0; second < 5; ++second) {
        // Steps of about 5 m, 20 m in all, are far below the 25000 m limit, so distance cannot be
        // what makes each round ask.
        position(48.0 + second * 5.0 / 111'000.0, 14.0);
        EXPECT_TRUE(weather->weatherRequestIsRunning());
        position(48.0 + second * 5.0 / 111'000.0, 14.0);  // ignored while the request runs
        ASSERT_TRUE(answered());
        loop.advance(1);
    }
    // Ten positions were posted and five requests went out, one per round.
    EXPECT_EQ(asked(), 5u);
    EXPECT_LE(service.placeRequestCount(), asked());
    EXPECT_TRUE(updates.empty());
}

TEST_F(WeatherModuleTest, ThePositionNeverGoesOutOverPlainHttp) {
    // Replaces the address set in SetUp after the modules exist; the module uses the new one for
    // its next request.
    KVFramework::sharedKVFramework()->setWeatherServiceBaseUrl("http://weather.example.invalid");
    position(48.0, 14.0);
    ASSERT_TRUE(answered());
    EXPECT_TRUE(updates.empty());
    // Counted as a failure: the next position asks again.
    EXPECT_EQ(weather->lastWeatherUpdate(), 0);
    EXPECT_FALSE(weather->tmpWeatherForecast());
}

TEST_F(WeatherModuleTest, NoInternetNoRequest) {
    KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule()->setInternetReachable(false);
    position(48.0, 14.0);
    // The position is dropped at once and no request is opened, so there is nothing to wait for
    // here.
    EXPECT_FALSE(weather->weatherRequestIsRunning());
    EXPECT_EQ(asked(), 0u);
}

TEST_F(WeatherModuleTest, AStoppedRideIsGivenTheLatestObservationWhateverItsAge) {
    auto sessions = SessionModule::sharedSessionModule();
    struct Case {
        const char* what;
        const char* icon;
        double ageAtStart;  // seconds the observation is older than the ride's start
        // The complete list of writes expected for the ride, so a second write would fail the case
        // as well.
        std::vector<std::pair<int, float>> written;
    };
    const Case cases[] = {
        {"fresh", "rain", 0, {{2, 12.0f}}},
        {"unknown icon: temperature only", "chancerain", 0, {{-1, 12.0f}}},
        {"two days before the start", "rain", 2 * 86400, {{2, 12.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Storage and module live on through all cases, so the writes of the previous ride must go
        // first.
        storage->written.clear();
        service.setAnswer(FakeWeatherService::observation(12.0, c.icon));
        weather->startListeningForGPSUpdates();
        // All cases use the same position, so the interval has to pass before the new answer is
        // fetched.
        platform::MainLoop::main().advance(settings->weatherRefreshInterval() + 1);
        position(48.0, 14.0);
        ASSERT_TRUE(answered());
        // Ages the observation before the ride starts. In the last case it is 172800 s old at the
        // start and 180000 s at the stop, and is still used.
        platform::MainLoop::main().advance(c.ageAtStart);
        ASSERT_TRUE(sessions->startSession());
        platform::MainLoop::main().advance(7200);  // a two-hour ride, no newer observation
        sessions->stopSession();
        EXPECT_EQ(storage->written, c.written);
    }
}

TEST_F(WeatherModuleTest, ARideWithoutAnyObservationGetsNeither) {
    auto sessions = SessionModule::sharedSessionModule();
    ASSERT_TRUE(sessions->startSession());
    // Taken while the ride runs, so that its values can be read after the stop.
    auto ride = sessions->curSession();
    sessions->stopSession();
    // Without an observation the storage is not called at all, and the ride keeps its "not set"
    // values. The -1 here comes with an unset temperature, unlike the unknown icon above, which
    // still brings 12 degrees.
    EXPECT_TRUE(storage->written.empty());
    EXPECT_EQ(ride->weather(), -1);
    EXPECT_EQ(ride->temperature(), kSessionTemperatureNotSet);
}

}  // namespace
