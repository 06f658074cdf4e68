/*
 * Starts a real framework with three modules for each test and takes it down again, with the files
 * kept in a folder named after the running test. SetUp builds from the ground up: clock and
 * process-wide state, then the folder, the defaults and secrets that write into it, the settings
 * that use both, the database and last the framework. TearDown ends the framework's work before it
 * drops the settings and database that work may use. The static helpers give tests the shared
 * clock, the session module and ready-made weather.
 */
#pragma once
// The live ride screen's parts under test: the virtual clock, a fresh data folder, the
// application's settings (stored there) and a framework with the ride module on a ride
// database in that folder. Shared by the ride screen's tests and its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/database/ThreadsafeDBModule.h"
#include "app/database/DBPasswordStore.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/modules/KVFRouteModule.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVWeather.h"
#include "framework/server/KVWeatherForecast.h"
#include "framework/session/KVAlertView.h"
#include "framework/session/SessionModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "support/TempFolder.h"
#include "support/framework/EndFrameworkWork.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "ui/Animation.h"

namespace ridetest {

constexpr std::int64_t kStartMs = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC

// GoogleTest makes a new object of this class for each test, so the pointers below start out null
// and hold nothing until SetUp has run.
class RideScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop, animations and framework are process-wide and outlive a test, so they are
        // reset here as well as in TearDown.
        loop().reset(kStartMs);
        loop().adoptCurrentThreadAsMain();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "ride-screen-" + std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterised tests hold slashes, which would read as subfolders: suite
        // "All/Ride" with test "Shows/0" gives "ride-screen-All_Ride-Shows_0".
        std::replace(name.begin(), name.end(), '/', '_');
        folder_.emplace(name);
        dataDir_ = folder_->path();
        // Must come before the calls to Paths::documents() below, so that the database lands in
        // this test's folder.
        platform::Paths::setDataDir(dataDir_.string());
        defaults_ = std::make_unique<platform::UserDefaults>(dataDir_.string() + "/defaults.json");
        secrets_ = std::make_unique<platform::SecretStore>(dataDir_.string() + "/secrets.json");
        FennowlarkSettings::Options o;
        // The options take raw pointers; the fixture keeps ownership, and both objects must
        // outlive the settings.
        o.defaults = defaults_.get();
        o.secrets = secrets_.get();
        // Language, units and heading are fixed here so that results do not depend on the machine
        // that runs the tests.
        o.preferredLanguages = {"en"};
        o.localeUsesMetric = true;
        o.headingAvailable = [] { return true; };
        o.versionCheck = [](platform::UserDefaults&) {};
        settings = std::make_shared<FennowlarkSettings>(o);
        settings->setIsMetric(true);
        settings->setIsCelsius(true);
        settings->setLastSportType(3);
        // The folder has to exist before the database is given its path.
        std::filesystem::create_directories(platform::Paths::documents());
        db = std::make_shared<ThreadsafeDBModule>(platform::Paths::documents(), nullptr,
                                                  std::make_shared<DBMemoryPasswordStore>());
        delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
        delegate->echoErrors = false;
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, db,
            {KVDistanceModule::moduleClass(), SessionModule::moduleClass(), KVFRouteModule::moduleClass()});
    }

    // The order matters: pending framework work ends while its settings and database still exist,
    // then the framework is reset, and only then does the fixture let go of its own references.
    void TearDown() override {
        ui::Animation::resetAll();
        testsupport::endFrameworkWork();
        KVFramework::resetForTesting();
        // The presenter is static and would otherwise stay set for the next test, along with
        // anything it refers to.
        KVAlertView::setPresenter(nullptr);
        db.reset();
        settings.reset();
        loop().reset(kStartMs);
        platform::Paths::setDataDir("");
    }

    static platform::MainLoop& loop() { return platform::MainLoop::main(); }
    static std::shared_ptr<SessionModule> rides() { return SessionModule::sharedSessionModule(); }

    // A forecast as the weather module delivers it.
    static std::shared_ptr<KVWeatherForecast> forecast(const std::string& condition, float celsius, float windMph,
                                                       int windDegrees, const std::string& locality = "Lyon",
                                                       const std::string& country = "FR") {
        auto weather = std::make_shared<KVWeather>();
        weather->setCondition(condition);
        weather->setTempInCelsius(celsius);
        // The same temperature in the other unit: 20 degrees Celsius gives 20 * 1.8 + 32 = 68.
        weather->setTempInFahrenheit(celsius * 1.8f + 32);
        weather->setWindSpeedInMph(windMph);
        weather->setWindDegrees(windDegrees);
        auto f = std::make_shared<KVWeatherForecast>();
        // The coordinates stay the same whatever locality and country are passed, so a test that
        // names another place changes only the words.
        f->setCoordinates({45.76, 4.84});
        f->setLocality(locality);
        f->setCountryCode(country);
        f->setCurrentWeather(weather);
        return f;
    }

    std::vector<std::string> analyticsEvents() const {
        std::vector<std::string> names;
        for (const auto& e : platform::Analytics::shared().events()) names.push_back(e.name);
        return names;
    }

    // Goes last, with the fixture: the defaults and secrets save into it as they go.
    std::optional<testsupport::TempFolder> folder_;
    std::filesystem::path dataDir_;
    // Declared before the settings, so destroyed after them, because the settings' options point
    // at both stores.
    std::unique_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<platform::SecretStore> secrets_;
    std::shared_ptr<FennowlarkSettings> settings;
    std::shared_ptr<ThreadsafeDBModule> db;
    std::shared_ptr<KVHeadlessFrameworkDelegate> delegate;
};

}  // namespace ridetest
