/*
 * Runs the settings object against real stores in a temporary folder. The tests cover what a first
 * start registers and writes, what a later start loads back, and how change messages, server
 * answers and the cloud module act on it. Each test builds the object through make() over the
 * fixture's defaults and secret store, so a second object over the same stores plays the next
 * start. Plain settings are looked up in the defaults and the password in the secret store, so a
 * value in the wrong place fails too. The cloud test also starts the process-wide framework and
 * must put it back afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/server/KViCloudModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/KeyValueStore.h"
#include "platform/Paths.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "support/TempFolder.h"

using namespace platform;

namespace {

// The settings receive raw pointers to these stores, so an object from make() has to be gone
// before TearDown() or before a store is replaced. The tests ensure this by keeping it in a local
// variable.
class FennowlarkSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainLoop::main().reset();
        // The order matters: the folder must exist before its path is copied, and both stores
        // build their file names from that path.
        folder_.emplace("fw-settings");
        dir_ = folder_->path().string();
        defaults_ = std::make_unique<UserDefaults>(dir_ + "/defaults.json");
        secrets_ = std::make_unique<SecretStore>(dir_ + "/secrets.json");
    }
    void TearDown() override {
        // The defaults go first, while the folder holding their file still exists.
        defaults_.reset();
        folder_.reset();
    }

    // Builds settings over whatever the stores hold now and clears nothing, which is what lets a
    // second call act as the next start. Without arguments it describes an English, metric device
    // that has a heading.
    std::unique_ptr<FennowlarkSettings> make(std::vector<std::string> languages = {"en"}, bool metric = true,
                                             bool heading = true) {
        FennowlarkSettings::Options o;
        o.defaults = defaults_.get();
        o.secrets = secrets_.get();
        o.preferredLanguages = std::move(languages);
        o.localeUsesMetric = metric;
        // Captured by value, so the callback stays valid if the settings keep it after make()
        // returns.
        o.headingAvailable = [heading] { return heading; };
        // Counts its runs, so a test can tell whether a start upgraded. With version 8 and map
        // source 3 stored, one run leaves 10 and 2.
        o.versionCheck = [this](UserDefaults& d) {
            ++upgrades_;
            if (d.integerForKey("mapSourceType") == 3) d.setInt("mapSourceType", 2);  // stands for the real steps
            d.setInt("version", 10);
        };
        return std::make_unique<FennowlarkSettings>(o);
    }

    std::optional<testsupport::TempFolder> folder_;
    std::string dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<SecretStore> secrets_;
    // SetUp() does not clear this. It starts at 0 because the test framework creates a new fixture
    // object for each test.
    int upgrades_ = 0;
};

}  // namespace

TEST_F(FennowlarkSettingsTest, FirstStartRegistersDefaultsAndStoresEverySetting) {
    auto s = make({"de"}, true, true);
    // Pins the number of registered defaults, so adding or removing one means changing this count.
    EXPECT_EQ(s->registeredDefaults().size(), 89u);
    EXPECT_EQ(s->maxValidGPSAccuracy(), 163);
    EXPECT_FLOAT_EQ(s->maxGpsPositionAge(), 10.0f);
    EXPECT_EQ(s->lastSportType(), 1234);
    EXPECT_FLOAT_EQ(s->fastHighBoundSpeed(), 4.6388888f);
    EXPECT_EQ(s->mapColoredTraceType(), 3);
    EXPECT_EQ(s->lastShownWhatsNewPopup(), "0");
    EXPECT_EQ(s->vfbVoiceId(), 1);
    EXPECT_FALSE(s->useGPSCompass());
    EXPECT_EQ(upgrades_, 0);  // a first start runs no upgrade
    // The callback did not run, so this 10 does not come from it.
    EXPECT_EQ(defaults_->integerForKey("version"), 10);
    // Stored, also those without a registered default; empty texts are not.
    EXPECT_TRUE(defaults_->hasKey("maxValidGPSAccuracy"));
    // A number without a registered default is stored even when it is 0, unlike the empty texts
    // below.
    EXPECT_TRUE(defaults_->hasKey("heartRateZone12"));
    EXPECT_EQ(defaults_->integerForKey("heartRateZone12"), 0);
    EXPECT_TRUE(defaults_->hasKey("pairedWahooSensors"));
    EXPECT_FALSE(defaults_->hasKey("twitterUsername"));
    EXPECT_FALSE(defaults_->hasKey("twitterPassword"));
    EXPECT_FALSE(defaults_->hasKey("elevationTileServerBaseUrl"));
}

TEST_F(FennowlarkSettingsTest, LocaleDependentDefaults) {
    // Voice 1 needs "de" itself in first place: "de-AT" gives 0, and so does "de" behind "fr".
    // Both units follow the locale's metric flag and not the language.
    struct Case {
        std::vector<std::string> languages;
        bool metric;
        int voice;
    } cases[] = {{{"de"}, true, 1}, {{"de-AT"}, true, 0}, {{"en-US"}, false, 0}, {{"fr", "de"}, true, 0}};
    for (const auto& c : cases) {
        // Each case has to be a first start. With the previous case's files still there, its
        // stored voice and units would be loaded instead of being chosen again.
        TearDown();
        SetUp();
        auto s = make(c.languages, c.metric);
        EXPECT_EQ(s->vfbVoiceId(), c.voice) << c.languages.front();
        EXPECT_EQ(s->isMetric(), c.metric);
        EXPECT_EQ(s->isCelsius(), c.metric);
    }
}

TEST_F(FennowlarkSettingsTest, LaterStartsLoadStoredValuesRunUpgradesAndForceCompassWithoutHeading) {
    {
        auto first = make();
        first->setCountdownDuration(7);
        // Larger than a signed 64-bit number can hold, and not exact as a double, whose neighbours
        // here lie 2048 apart. Only a true unsigned round trip brings it back unchanged.
        first->setPowerSongId(18'000'000'000'000'000'001u);
        first->setTwitterUsername("rider");
        first->setTwitterPassword("s3cret");
        first->saveToUserDefaults();
    }
    defaults_->setInt("version", 8);
    defaults_->setInt("mapSourceType", 3);
    auto s = make({"en"}, true, /*heading*/ false);
    EXPECT_EQ(upgrades_, 1);
    EXPECT_EQ(s->countdownDuration(), 7);
    EXPECT_EQ(s->powerSongId(), 18'000'000'000'000'000'001u);
    EXPECT_EQ(s->twitterUsername(), "rider");
    EXPECT_EQ(s->twitterPassword(), "s3cret");
    EXPECT_EQ(secrets_->get("twitterPassword").value_or(""), "s3cret");
    EXPECT_FALSE(defaults_->hasKey("twitterPassword"));  // never among the defaults
    EXPECT_EQ(s->mapSourceType(), 2);                    // the upgrade survives the final save
    EXPECT_EQ(defaults_->integerForKey("mapSourceType"), 2);
    EXPECT_EQ(defaults_->integerForKey("version"), 10);
    // The earlier start had a heading and nothing set this value, so it is the missing heading
    // that turns it on.
    EXPECT_TRUE(s->useGPSCompass());
}

TEST_F(FennowlarkSettingsTest, PasswordLeftInTheDefaultsByAnOlderVersionMovesToTheSecretStore) {
    defaults_->setString("isMetric", "1");
    defaults_->setString("twitterPassword", "old-pass");
    auto s = make();
    EXPECT_EQ(s->twitterPassword(), "old-pass");
    // The key must be gone as well: a mere copy into the secret store would pass the other two
    // checks.
    EXPECT_FALSE(defaults_->hasKey("twitterPassword"));
    EXPECT_EQ(secrets_->get("twitterPassword").value_or(""), "old-pass");
}

TEST_F(FennowlarkSettingsTest, AClearedPasswordStaysClearedAtTheNextStart) {
    {
        auto s = make();
        s->setTwitterPassword("s3cret");
        s->saveToUserDefaults();
    }
    {
        auto s = make();
        // Shows that the password really was stored, without which clearing it would prove
        // nothing.
        ASSERT_EQ(s->twitterPassword(), "s3cret");
        s->setTwitterPassword("");
        s->saveToUserDefaults();
    }
    // The entry itself is removed, not kept with an empty text.
    EXPECT_FALSE(secrets_->get("twitterPassword"));
    EXPECT_EQ(make()->twitterPassword(), "");
}

TEST_F(FennowlarkSettingsTest, AClearedTextLeavesNoKeyAndStaysClearedAtTheNextStart) {
    {
        auto s = make();
        s->setTwitterUsername("rider");
        // The registered default here is "0". After "2.1" is saved and then cleared, the next
        // start must give an empty text and not "0".
        s->setLastShownWhatsNewPopup("2.1");
        s->saveToUserDefaults();
        ASSERT_EQ(defaults_->stringForKey("twitterUsername"), "rider");
        s->setTwitterUsername("");
        s->setLastShownWhatsNewPopup("");
        s->saveToUserDefaults();
    }
    EXPECT_FALSE(defaults_->hasKey("twitterUsername"));
    auto s = make();
    EXPECT_EQ(s->twitterUsername(), "");
    // A text with a default of its own stays empty rather than turning into that default.
    EXPECT_EQ(s->lastShownWhatsNewPopup(), "");
}

TEST_F(FennowlarkSettingsTest, ForgettingTheTwitterAccountRemovesItsNamePasswordAndTokens) {
    {
        auto s = make();
        s->setTwitterUsername("rider");
        s->setTwitterPassword("s3cret");
        s->saveToUserDefaults();
        secrets_->set("token.key", "k");
        secrets_->set("other", "kept");
        std::string why;
        // Removes only the token keys it is given, so "other" must survive. Nothing calls
        // saveToUserDefaults() afterwards, so the call itself has to update both stores.
        ASSERT_TRUE(s->forgetTwitterAccount({"token.key"}, &why)) << why;
        EXPECT_EQ(s->twitterUsername(), "");
        EXPECT_EQ(s->twitterPassword(), "");
    }
    EXPECT_FALSE(defaults_->hasKey("twitterUsername"));
    EXPECT_FALSE(secrets_->get("twitterPassword"));
    EXPECT_FALSE(secrets_->get("token.key"));
    EXPECT_EQ(secrets_->get("other").value_or(""), "kept");
    EXPECT_EQ(make()->twitterUsername(), "");
}

TEST_F(FennowlarkSettingsTest, APasswordThatCannotBeMovedStaysWhereItWas) {
    // A secret store that cannot be written: its folder is a file.
    std::ofstream(dir_ + "/blocked");
    // Replaced before make(), which passes on the pointer held at that moment.
    secrets_ = std::make_unique<SecretStore>(dir_ + "/blocked/secrets.json");
    defaults_->setString("isMetric", "1");
    defaults_->setString("twitterPassword", "old-pass");
    auto s = make();
    EXPECT_EQ(s->twitterPassword(), "old-pass");
    // A later save must not drop the password from the defaults either, as that is its only stored
    // copy.
    s->saveToUserDefaults();
    EXPECT_EQ(defaults_->stringForKey("twitterPassword"), "old-pass");
}

TEST_F(FennowlarkSettingsTest, ChangeMessageSetsStoresAndAnnouncesInOrder) {
    auto s = make();
    std::vector<std::string> log;
    // Declared after the log, so it is destroyed first and no observer outlives the list it writes
    // to.
    ObserverBag bag;
    auto& center = NotificationCenter::defaultCenter();
    for (const char* name : {FennowlarkSettings::kNotifySettingsMetricChanged, FennowlarkSettings::kNotifySettingsTemperatureUnitChanged,
                             FennowlarkSettings::kNotifySettingsData, FennowlarkSettings::kNotifyStoreSettingsToiCloudNotification})
        center.observe(bag, name, s.get(), [&log, name](const Notification& n) {
            // Logs the name, followed by the number of entries if there is a payload.
            // "kNotifySettingsData 1" thus stands for a message carrying one entry.
            log.push_back(std::string(name) + (n.userInfo.isNull() ? "" : " " + std::to_string(n.userInfo.size())));
        });

    center.post(FennowlarkSettings::kAppSettingChanged, this, Dictionary{{"isMetric", false}});
    EXPECT_FALSE(s->isMetric());
    EXPECT_FALSE(UserDefaults(dir_ + "/defaults.json").boolForKey("isMetric"));  // stored and synchronized
    EXPECT_EQ(log, (std::vector<std::string>{"kNotifySettingsMetricChanged", "kNotifySettingsData 1",
                                             "kNotifyStoreSettingsToiCloudNotification"}));

    log.clear();
    // The unknown name is not stored but still counts in the announced payload, hence 3. No metric
    // message is expected, because this change does not name "isMetric".
    center.post(FennowlarkSettings::kAppSettingChanged, this,
                Dictionary{{"isCelsius", true}, {"countdownDuration", 20}, {"noSuchSetting", 1}});
    EXPECT_EQ(s->countdownDuration(), 20);
    EXPECT_EQ(defaults_->integerForKey("countdownDuration"), 20);
    EXPECT_FALSE(defaults_->hasKey("noSuchSetting"));
    EXPECT_EQ(log, (std::vector<std::string>{"kNotifySettingsTemperatureUnitChanged", "kNotifySettingsData 3",
                                             "kNotifyStoreSettingsToiCloudNotification"}));
}

TEST_F(FennowlarkSettingsTest, AChangeIsMirroredIntoTheCloudStoreByTheCloudModule) {
    // Must come before the module starts and the default store is used, so that the store's file
    // lands in the temporary folder. The path check below confirms it.
    Paths::setDataDir(dir_);
    std::shared_ptr<FennowlarkSettings> s = make();
    // The framework is shared by the whole process, so anything an earlier test set up is dropped
    // first.
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::make_shared<KVHeadlessFrameworkDelegate>(), s, std::make_shared<KVMemoryStorage>(),
        {KViCloudModule::moduleClass()});
    NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, this,
                                             Dictionary{{"isMetric", false}, {"lastSportType", 5}});
    auto& store = KeyValueStore::defaultStore();
    EXPECT_EQ(store.path().rfind(dir_, 0), 0u);
    EXPECT_EQ(store.objectForKey("fn.wlk.lastSportType").toInt(), 5);
    EXPECT_FALSE(store.objectForKey("common.isMetric").toBool());
    // "isCelsius" was not in the message: one change writes the whole mirrored set, not just the
    // names it carries.
    EXPECT_EQ(store.objectForKey("common.isCelsius").toBool(), s->isCelsius());
    for (const auto& name : s->applicationSpecificSettingKeysToBeStoredIniCloud())
        EXPECT_FALSE(store.objectForKey("fn.wlk." + name).isNull()) << name;
    EXPECT_TRUE(store.objectForKey("fn.wlk.gpsLostTimeout").isNull());  // not a mirrored setting
    // The 58 mirrored names plus the two common ones, "isMetric" and "isCelsius".
    EXPECT_EQ(store.dictionaryRepresentation().size(), 60u);
    // Lets go of the framework and the data path before TearDown() removes the folder, so later
    // tests do not inherit them.
    KVFramework::resetForTesting();
    Paths::setDataDir("");
}

TEST_F(FennowlarkSettingsTest, ServerAnswerOverwritesOnlyWhatItCarries) {
    auto s = make();
    // Some names differ from the settings they feed: "weatherCacheTimeout" sets the weather
    // refresh interval. Numbers may arrive as text, so "1800" becomes 1800.
    Value answer = Dictionary{{"gpsLostTimeout", 45},
                              {"maxGpsPositionAge", 12.7},
                              {"useAmbrevoldElevationService", "false"},
                              {"liveTracking", Dictionary{{"updateInterval", 30}}},
                              {"autoPause", Dictionary{{"minGpsAccuracyEnter", 20}}},  // one of two: neither
                              {"weatherCacheTimeout", "1800"},
                              {"goodGpsAccuracy", "lots"},                             // no number: ignored
                              {"flatGradientZoneBorderLow", -3.5}};
    s->applyServerSettings(answer);
    EXPECT_EQ(s->gpsLostTimeout(), 45);
    // Cut to a whole number, 12.7 to 12, although the setting is a float. The gradient border
    // below keeps its fraction.
    EXPECT_FLOAT_EQ(s->maxGpsPositionAge(), 12.0f);
    EXPECT_FALSE(s->useAmbrevoldElevationService());
    EXPECT_EQ(s->liveTrackingUpdateInterval(), 30);
    // Missing from the "liveTracking" group, so it keeps its value while its neighbour changes.
    // The "autoPause" pair, in contrast, is taken only when complete.
    EXPECT_EQ(s->liveTrackingMaxNumberOfLocationsToSend(), 100);
    EXPECT_EQ(s->minGpsAccuracyEnter(), 40);
    EXPECT_EQ(s->weatherRefreshInterval(), 1800);
    EXPECT_EQ(s->goodGPSAccuracy(), 80);
    EXPECT_FLOAT_EQ(s->flatGradeZoneBorderLow(), -3.5f);
    EXPECT_EQ(defaults_->integerForKey("gpsLostTimeout"), 45);  // saved

    s->applyServerSettings(Dictionary{{"useAmbrevoldElevationService", 1}});
    EXPECT_FALSE(s->useAmbrevoldElevationService());  // only the text "true" turns it on
    s->applyServerSettings(Dictionary{{"useAmbrevoldElevationService", "true"}});
    EXPECT_TRUE(s->useAmbrevoldElevationService());
}

TEST_F(FennowlarkSettingsTest, ServerAnswerFromAnotherThreadIsAppliedOnTheMainThread) {
    auto s = make();
    std::atomic<bool> done{false};
    std::thread request([&] {
        s->applyServerSettings(Dictionary{{"maxGeoImageSize", 1024}});
        done = true;
    });
    // The loop has to run before join(), or a request thread waiting for the main thread could
    // never finish. The flag is set once the call has returned and the loop is not run again, so
    // the value must be applied by then.
    EXPECT_TRUE(MainLoop::main().runUntil([&] { return done.load(); }, 5.0));
    request.join();
    EXPECT_EQ(s->maxGeoImageSize(), 1024);
}

TEST_F(FennowlarkSettingsTest, CloudKeyList) {
    auto s = make();
    const auto& keys = s->applicationSpecificSettingKeysToBeStoredIniCloud();
    EXPECT_EQ(keys.size(), 58u);
    EXPECT_EQ(keys.front(), "lastSportType");
    EXPECT_EQ(keys.back(), "autoPauseSessionUsingSpeedSensor");
    // A listed name that is no setting would have no value to mirror, so a misspelt entry fails
    // here by name.
    for (const auto& k : keys) EXPECT_TRUE(FennowlarkSettings::isSettingName(k)) << k;
    // Joined to a setting's name with a dot, giving keys such as "fn.wlk.lastSportType".
    EXPECT_EQ(s->applicationSpecificSettingsPrefixToUseIniCloud(), "fn.wlk");
}
