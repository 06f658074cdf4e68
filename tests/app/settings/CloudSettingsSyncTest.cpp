// The cloud key-value store and the settings object through the cloud module: local changes go
// out whole, other devices' changes come in only when they are ours and fit the setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/server/KViCloudModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/KeyValueStore.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/TempFolder.h"

using namespace platform;

namespace {

class CloudSettingsSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::main().reset();
        MainLoop::main().adoptCurrentThreadAsMain();
        folder_.emplace("fw-cloud");
        dir_ = folder_->path().string();
        Paths::setDataDir(dir_);
        defaults_ = std::make_unique<UserDefaults>(dir_ + "/defaults.json");
        secrets_ = std::make_unique<SecretStore>(dir_ + "/secrets.json");
        FennowlarkSettings::Options o;
        o.defaults = defaults_.get();
        o.secrets = secrets_.get();
        o.preferredLanguages = {"en"};
        o.localeUsesMetric = true;
        o.headingAvailable = [] { return true; };
        o.versionCheck = [](UserDefaults&) {};
        settings_ = std::make_shared<FennowlarkSettings>(o);
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<KVHeadlessFrameworkDelegate>(), settings_, std::make_shared<KVMemoryStorage>(),
            {KViCloudModule::moduleClass()});
        NotificationCenter::defaultCenter().observe(bag_, kNotifySettingsData, nullptr, [this](const Notification& n) {
            if (n.sender != KViCloudModule::sharedKViCloudModule().get()) return;
            announced_.push_back(n.userObject());
            isMetricNamed_.push_back(settingsDataNamesSetting(n, "isMetric"));
        });
    }
    void TearDown() override {
        bag_.clear();
        KVFramework::resetForTesting();
        settings_.reset();
        defaults_.reset();
        Paths::setDataDir("");
        folder_.reset();
    }
    // Another device wrote these keys.
    void external(const Dictionary& changes, KeyValueStore::Reason reason = KeyValueStore::ServerChange) {
        KeyValueStore::defaultStore().applyExternalChange(changes, reason);
        MainLoop::main().runUntilIdle();
    }

    std::optional<testsupport::TempFolder> folder_;
    std::string dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<SecretStore> secrets_;
    std::shared_ptr<FennowlarkSettings> settings_;
    ObserverBag bag_;
    std::vector<Value> announced_;      // the payloads of the module's "kNotifySettingsData"
    std::vector<bool> isMetricNamed_;   // whether an observer reads "isMetric" among them
};

bool names(const Value& list, const std::string& name) {
    const Array* a = list.asArray();
    return a && std::find(a->begin(), a->end(), Value(name)) != a->end();
}

}  // namespace

TEST_F(CloudSettingsSyncTest, ALocalChangeWritesEveryMirroredSettingAndTheCommonOnes) {
    NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, this, Dictionary{{"vfbEnabled", false}});
    // Synchronized: a second reader of the store's file sees the change.
    KeyValueStore other(KeyValueStore::defaultStore().path());
    EXPECT_EQ(other.objectForKey("fn.wlk.vfbEnabled"), Value(false));
    EXPECT_EQ(other.objectForKey("fn.wlk.countdownDuration"), Value(15));
    EXPECT_EQ(other.objectForKey("common.isMetric"), Value(true));
    EXPECT_EQ(other.objectForKey("common.isCelsius"), Value(true));
    EXPECT_EQ(other.dictionaryRepresentation().size(), 60u);
}

TEST_F(CloudSettingsSyncTest, ACommonKeyFromAnotherDeviceReachesTheSettings) {
    external({{"common.isMetric", false}});
    EXPECT_FALSE(settings_->isMetric());
    EXPECT_FALSE(defaults_->boolForKey("isMetric"));
    ASSERT_EQ(announced_.size(), 1u);
    EXPECT_EQ(announced_[0], Value(Array{"isMetric"}));  // the names taken; the values are on the settings
    EXPECT_TRUE(isMetricNamed_[0]);

    // Several at once: the names in the order of their keys.
    external({{"fn.wlk.vfbEnabled", false}, {"common.isCelsius", false}, {"fn.wlk.countdownDuration", 20}});
    ASSERT_EQ(announced_.size(), 2u);
    EXPECT_EQ(announced_[1], Value(Array{"isCelsius", "countdownDuration", "vfbEnabled"}));
    EXPECT_FALSE(isMetricNamed_[1]);
    EXPECT_FALSE(settings_->vfbEnabled());
    EXPECT_EQ(settings_->countdownDuration(), 20);
}

TEST_F(CloudSettingsSyncTest, KeysOfOtherProductsAndAccountChangesAreIgnored) {
    external({{"xy.other.countdownDuration", 30}, {"fn.wlk.gpsLostTimeout", 5}});
    EXPECT_EQ(settings_->countdownDuration(), 15);
    EXPECT_EQ(settings_->gpsLostTimeout(), 30);  // not a mirrored setting
    ASSERT_EQ(announced_.size(), 1u);
    EXPECT_EQ(announced_[0], Value(Array{}));  // still announced, with nothing taken

    external({{"fn.wlk.countdownDuration", 30}}, KeyValueStore::AccountChange);
    external({{"fn.wlk.countdownDuration", 30}}, KeyValueStore::QuotaViolationChange);
    EXPECT_EQ(settings_->countdownDuration(), 15);
    EXPECT_EQ(announced_.size(), 1u);
    external({{"fn.wlk.countdownDuration", 30}}, KeyValueStore::InitialSyncChange);
    EXPECT_EQ(settings_->countdownDuration(), 30);
}

TEST_F(CloudSettingsSyncTest, ValuesFromTheStoreMustFitTheirSetting) {
    struct Case {
        const char* key;
        Value value;
        bool taken;
    };
    const Case cases[] = {
        // Any value of the setting's type...
        {"fn.wlk.countdownDuration", Value(-5), true},      // the countdown starts at once
        {"fn.wlk.countdownDuration", Value(20), true},
        {"fn.wlk.countdownDuration", Value("20"), false},   // a text for a number
        {"fn.wlk.countdownDuration", Value(20.5), false},   // not a whole number
        {"fn.wlk.countdownDuration", Value(true), false},
        {"fn.wlk.countdownDuration", Value(1e12), false},   // no int
        {"fn.wlk.vfbEnabled", Value(false), true},
        {"fn.wlk.vfbEnabled", Value(3), false},
        {"fn.wlk.mapColoredTraceType", Value(6), true},
        {"fn.wlk.mapColoredTraceType", Value(9), true},     // no such colouring: the map draws none
        {"fn.wlk.liveTrackingMode", Value(3), true},
        {"fn.wlk.lastSportType", Value(99), true},          // a sport without a name: "Unknown"
        {"fn.wlk.vfbTimeBetweenFeedback", Value(100000), true},
        {"fn.wlk.vfbDistanceBetweenFeedback", Value(-7), true},
        // ...but where a value would break a screen or a ride.
        {"fn.wlk.countdownDuration", Value(2147483647), false},  // the first tick overflows
        {"fn.wlk.heartRateZoneMax", Value(1e12), false},
        {"fn.wlk.heartRateZoneMax", Value(2000000000), false},   // a picker of billions of rows
        {"fn.wlk.restingHeartRate", Value(-2147483647), false},  // max - resting overflows
        {"fn.wlk.heartRateZone23", Value(2147483647), false},    // the next border's picker overflows
        {"fn.wlk.heartRateZoneMax", Value(-1), true},
        {"fn.wlk.wheelCircumferenceInMeter", Value(2.205), true},
        {"fn.wlk.wheelCircumferenceInMeter", Value(100), false},  // 100 m a revolution
        {"fn.wlk.wheelCircumferenceInMeter", Value(-2.1), false}, // rides that shrink
        {"fn.wlk.powerSongId", Value(static_cast<unsigned long long>(18446744073709551000ULL)), true},
        {"fn.wlk.powerSongId", Value(-3), false},
        {"common.isCelsius", Value("yes"), false},
        {"common.isCelsius", Value(Array{}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.value.toString());
        const std::string name = std::string(c.key).substr(std::string(c.key).rfind('.') + 1);
        const Value before = settings_->valueForKey(name);
        announced_.clear();
        external({{c.key, c.value}});
        ASSERT_EQ(announced_.size(), 1u);
        EXPECT_EQ(names(announced_[0], name), c.taken);
        if (!c.taken) EXPECT_EQ(settings_->valueForKey(name), before);
    }
    EXPECT_FLOAT_EQ(settings_->wheelCircumferenceInMeter(), 2.205f);
    EXPECT_EQ(settings_->heartRateZoneMax(), -1);
    EXPECT_EQ(defaults_->integerForKey("countdownDuration"), 20);
}
