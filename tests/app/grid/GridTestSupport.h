/*
 * Builds a complete, repeatable framework around each grid test and offers shortcuts for driving
 * it. SetUp resets the process-wide state first (clock, animations, text metrics, framework), then
 * points the data path at a folder named after the test, and only then initialises the framework
 * with prepared settings, storage and delegate. A test feeds values through notifications or
 * through the sensor modules, builds cells or a whole grid, and reads back what the labels show.
 * TearDown takes the framework down before the folder, since the singletons outlive each fixture
 * object.
 */
#pragma once
// A framework with the modules the grid's cells read (ride, distance, speed, elevation, heart
// rate, cadence, grade), memory storage and settings with zone borders, on the virtual clock,
// with a fresh data folder and default text metrics. Shared by the grid's tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/grid/KVDataGridContainer.h"
#include "app/grid/KVDataViewDefaults.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/KVAlertView.h"
#include "framework/session/SessionModule.h"
#include "framework/sensors/KVSensor.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "support/framework/ExampleZones.h"
#include "ui/Animation.h"
#include "ui/TextMeasurer.h"
#include "support/TempFolder.h"

namespace gridtest {

// SetUp and TearDown both reset the loop to this value, so the clock reads the same at the start
// of each test, whichever test ran before.
constexpr std::int64_t kStartMs = 1'600'000'000'000;

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop().reset(kStartMs);
        loop().adoptCurrentThreadAsMain();
        ui::Animation::resetAll();
        // With no measurer installed, text takes the default metrics of 0.6 x font size per
        // character, and expected frames in the tests are worked out from that.
        ui::TextMeasurer::install(nullptr);
        KVFramework::resetForTesting();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name together keep the folders of different tests apart.
        std::string name = "grid-test-" + std::string(info->test_suite_name()) + "-" + info->name();
        // Parameterised tests have slashes in their names, such as "Sizes/GridTest" and "Shows/0".
        // Left in, they would be read as nested directories.
        std::replace(name.begin(), name.end(), '/', '_');
        folder_.emplace(name);
        dataDir_ = folder_->path();
        // The path is set before the framework is initialised, so the modules start with this
        // test's folder in place.
        platform::Paths::setDataDir(dataDir_.string());
        settings = std::make_shared<KVDefaultFrameworkSettings>();
        // Sport type, units and zones are filled in before the framework receives the settings, so
        // modules that read them while starting find them ready.
        settings->setLastSportType(3);
        settings->setIsMetric(true);
        testsupport::setExampleZones(*settings);
        storage = std::make_shared<KVMemoryStorage>();
        delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
        delegate->echoErrors = false;
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage,
            {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), KVElevationModule::moduleClass(),
             SessionModule::moduleClass(), KVHeartrateModule::moduleClass(), KVCadenceModule::moduleClass(),
             KVFGradeModule::moduleClass()});
    }

    void TearDown() override {
        // Takes things down in roughly the reverse order of SetUp: the framework goes while its
        // data path is still set, then the path is cleared, and the folder object is released
        // last.
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVAlertView::setPresenter(nullptr);
        loop().reset(kStartMs);
        platform::Paths::setDataDir("");
        folder_.reset();
    }

    static platform::MainLoop& loop() { return platform::MainLoop::main(); }
    // A null payload becomes a plain post and anything else travels as the user object, with no
    // sender. So post("kTestValue") carries nothing, while post("kTestValue", 7) carries 7.
    static void post(const std::string& name, platform::Value payload = {}) {
        if (payload.isNull()) platform::NotificationCenter::defaultCenter().post(name);
        else platform::NotificationCenter::defaultCenter().postWithUserObject(name, nullptr, std::move(payload));
    }

    void setHeartRateZones(const std::vector<int>& z) {
        // The vector must hold at least six borders, as the indexes aren't checked. The first and
        // last are the outer limits and the four between them part neighbouring zones, which makes
        // five zones.
        settings->setHeartRateZoneBegin(z[0]);
        settings->setHeartRateZone12(z[1]);
        settings->setHeartRateZone23(z[2]);
        settings->setHeartRateZone34(z[3]);
        settings->setHeartRateZone45(z[4]);
        settings->setHeartRateZoneEnd(z[5]);
    }

    std::shared_ptr<KVSession> startRide() {
        // A failed start is recorded but doesn't stop the helper, which still returns whatever
        // session is active then.
        EXPECT_TRUE(SessionModule::sharedSessionModule()->startSession());
        return SessionModule::activeSession();
    }
    static std::shared_ptr<KVSensor> sensor(int type, int status) {
        auto s = std::make_shared<KVSensor>();
        s->setSensorType(type);
        s->setSensorStatus(status);
        return s;
    }
    // The module of that sensor type reads `value` from a sensor with that status.
    static void reading(int type, float value, int status = KVSensor::kStatusConnected) {
        // Heart rate and cadence have their own branches, and every other sensor type ends up in
        // the speed module. In each branch the sensor is made active first, so the value arrives
        // with its sensor and status already in place.
        if (type == KVSensor::kTypeHeartRate) {
            auto m = KVHeartrateModule::sharedKVHeartrateModule();
            m->setActiveSensor(sensor(type, status));
            // The cast drops the fraction, so a reading of 142.9 is stored as 142. Cadence does
            // the same, while speed keeps the float.
            m->setCurrentHeartrate(static_cast<int32_t>(value));
        } else if (type == KVSensor::kTypeCadence) {
            auto m = KVCadenceModule::sharedKVCadenceModule();
            m->setActiveSensor(sensor(type, status));
            m->setCurrentCadence(static_cast<int32_t>(value));
        } else {
            auto m = KVSpeedModule::sharedKVSpeedModule();
            m->setActiveSensor(sensor(type, status));
            // The source is the wheel sensor whatever type was passed in. The type affects just
            // the active sensor set above.
            m->newSpeedDataForTypeWithSignalStrength(value, KVSpeedModule::kSourceWheelSensor, 1);
        }
    }

    // The ride screen's grid as the ride tab sets it up: the gear at (1, 2), the stored layout.
    static std::shared_ptr<KVDataGridContainer> rideScreen() {
        auto container = std::make_shared<KVDataGridContainer>(ui::Rect(0, 0, 320, 240));
        // The gear's position is set before the stored layout is retrieved, so the cells are
        // placed in a grid that already has its gear.
        container->dataGrid().setSettingsButtonPosition({1, 2});
        KVDataViewDefaults::retrieveDataGridViewSetupFromDocumentsForDataGridView(container->dataGrid());
        return container;
    }

    // A cell of the application's catalogue, by name.
    static std::shared_ptr<KVDataView> cell(const std::string& name) {
        auto c = KVDataViewDefaults::newDataViewWithName(name);
        // An unknown name is reported with its text, but the null pointer is still returned, so
        // the calling test must not use it.
        EXPECT_TRUE(c) << name;
        return c;
    }

    const std::filesystem::path& dataDir() const { return dataDir_; }

    // These are the same objects the framework was given, so a test can change a setting or
    // inspect storage after SetUp.
    std::shared_ptr<KVDefaultFrameworkSettings> settings;
    std::shared_ptr<KVMemoryStorage> storage;
    std::shared_ptr<KVHeadlessFrameworkDelegate> delegate;

private:
    // Optional because the name is known only in SetUp, and because TearDown has to release the
    // folder before the fixture itself is destroyed.
    std::optional<testsupport::TempFolder> folder_;
    std::filesystem::path dataDir_;
};

// The texts a value cell shows now: number (whole part and fraction) and unit.
template <class Cell>
std::string shownText(Cell& c) {
    // The fraction label is null when no fraction is shown. Its text already holds the point, so
    // "9" and ".5" join directly, and a single space comes before the unit, as in "42 cal".
    auto& number = c.valueLabel();
    std::string text = number.intValueLabel().text();
    if (number.decimalValueLabel()) text += number.decimalValueLabel()->text();
    return text + " " + c.unitsLabel().text();
}

}  // namespace gridtest
