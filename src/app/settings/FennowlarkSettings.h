#pragma once
// The application's one settings object: every framework setting plus the application's own,
// each mirrored in the user defaults under its own name. Values in memory are the truth while
// the program runs; saveToUserDefaults() stores them all, a "kAppSettingChanged" message stores
// and announces one. Thread-safe (a reader on one thread, a writer on another).
//
//   auto s = std::make_shared<FennowlarkSettings>();   // registers defaults, loads, upgrades, saves
//   s->isMetric();
//   NotificationCenter::defaultCenter().post("kAppSettingChanged", screen, Dictionary{{"isMetric", false}});
//
// Secrets never reach the user defaults: twitterPassword lives in the secret store.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/KVFrameworkSettings.h"
#include "app/routes/KVURoutesSettingsProtocol.h"
#include "framework/server/KViCloudModuleSettings.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

namespace platform {
class UserDefaults;
class SecretStore;
}  // namespace platform

// Map and route display (KVURoutesSettingsProtocol).
#define FN_ROUTES_SETTINGS(X) \
    X(std::int32_t, mapSourceType, MapSourceType, 0, true) \
    X(bool, showDistanceMarkers, ShowDistanceMarkers, true, true) \
    X(bool, showElevationGraph, ShowElevationGraph, true, true)

// The application's own settings, in the form of KV_FRAMEWORK_SETTINGS.
#define FN_APP_SETTINGS(X) FN_OWN_SETTINGS(X) FN_ROUTES_SETTINGS(X)
#define FN_OWN_SETTINGS(X) \
    X(bool, useGPSCompass, UseGPSCompass, false, true) \
    X(bool, automaticUploadEnabled, AutomaticUploadEnabled, true, true) \
    X(bool, showAdditionalInfoDialog, ShowAdditionalInfoDialog, true, true) \
    X(bool, countdownOnStartEnabled, CountdownOnStartEnabled, true, true) \
    X(std::int32_t, countdownDuration, CountdownDuration, 15, true) \
    X(bool, countdownVFBEnabled, CountdownVFBEnabled, true, true) \
    X(std::string, lastShownWhatsNewPopup, LastShownWhatsNewPopup, "0", true) \
    X(bool, cameraOverlayAutoPause, CameraOverlayAutoPause, true, true) \
    X(bool, facebookWasUpdatedRequestLogin, FacebookWasUpdatedRequestLogin, false, true) \
    X(bool, extendedDefaultWorkoutsAlreadyCreated, ExtendedDefaultWorkoutsAlreadyCreated, false, true) \
    X(platform::Dictionary, pairedWahooSensors, PairedWahooSensors, {}, true) \
    X(std::int32_t, mapColoredTraceType, MapColoredTraceType, 3, true) \
    /* the rider's music library: a folder of sound files and .m3u playlists; empty: the XDG music folder */ \
    X(std::string, musicFolder, MusicFolder, "", false)

class FennowlarkSettings : public KVFrameworkSettings, public KViCloudModuleSettings, public KVURoutesSettingsProtocol {
public:
    static constexpr const char* kAppSettingChanged = "kAppSettingChanged";
    static constexpr const char* kNotifySettingsMetricChanged = "kNotifySettingsMetricChanged";
    static constexpr const char* kNotifySettingsTemperatureUnitChanged = "kNotifySettingsTemperatureUnitChanged";
    static constexpr const char* kNotifySettingsData = "kNotifySettingsData";
    static constexpr const char* kNotifyStoreSettingsToiCloudNotification = "kNotifyStoreSettingsToiCloudNotification";
    // The secret store's key of the microblogging password.
    static constexpr const char* kTwitterPasswordSecret = "twitterPassword";

    // What the construction reads from the world; tests replace any of it.
    struct Options {
        platform::UserDefaults* defaults = nullptr;    // null: UserDefaults::standard()
        platform::SecretStore* secrets = nullptr;      // null: SecretStore::standard()
        // The version upgrades of an installation that ran before; null: the database's check.
        std::function<void(platform::UserDefaults&)> versionCheck;
        std::function<bool()> headingAvailable;        // null: the location manager's answer
        std::vector<std::string> preferredLanguages;   // empty: the user's
        std::optional<bool> localeUsesMetric;          // unset: the current locale's
        bool observeChanges = true;                    // registerNotifications at the end
    };

    FennowlarkSettings();
    explicit FennowlarkSettings(Options options);
    ~FennowlarkSettings() override;
    FennowlarkSettings(const FennowlarkSettings&) = delete;
    FennowlarkSettings& operator=(const FennowlarkSettings&) = delete;

#define FN_DECLARE_FRAMEWORK_SETTING(Type, name, Name, def, registered) \
    Type name() const override;                                       \
    void set##Name(Type value) override;
    KV_FRAMEWORK_SETTINGS(FN_DECLARE_FRAMEWORK_SETTING)
#undef FN_DECLARE_FRAMEWORK_SETTING

#define FN_DECLARE_APP_SETTING(Type, name, Name, def, registered) \
    Type name() const;                                            \
    void set##Name(Type value);
#define FN_DECLARE_ROUTES_SETTING(Type, name, Name, def, registered) \
    Type name() const override;                                      \
    void set##Name(Type value) override;
    FN_OWN_SETTINGS(FN_DECLARE_APP_SETTING)
    FN_ROUTES_SETTINGS(FN_DECLARE_ROUTES_SETTING)
#undef FN_DECLARE_APP_SETTING
#undef FN_DECLARE_ROUTES_SETTING

    // Every setting reads its stored (else registered) value, when the store answers one.
    void loadFromUserDefaults();
    // Every setting is written under its name, then the store is synchronized. A text cleared to
    // empty removes its key (unless its registered default is a text of its own), so a cleared
    // setting never comes back at the next start, and one never set leaves no key.
    void saveToUserDefaults() override;
    // The rider logged out of the microblogging account: its name and password are cleared and
    // removed from disk, with `alsoSecrets` (the accounts' tokens) in the same write of the
    // secret store. False, with the system's reason in `why`, when that could not be stored:
    // then nothing is forgotten, on disk or in memory.
    bool forgetTwitterAccount(const std::vector<std::string>& alsoSecrets, std::string* why = nullptr);
    // The "kAppSettingChanged" handler: sets, stores and announces each entry.
    void settingsChanged(const platform::Notification& n);
    void registerNotifications();

    // The web service's settings answer: overwrites the tuning settings it carries, then saves.
    // Runs on the main thread: from another thread it is handed there (and waited for).
    void applyServerSettings(const platform::Value& answer);

    // Key-value access by setting name; null / false for a name that is no setting.
    platform::Value valueForKey(const std::string& name) const override;
    bool setValueForKey(const std::string& name, const platform::Value& value);
    static bool isSettingName(const std::string& name);

    // The registered defaults of this device (locale-dependent ones resolved).
    const platform::Dictionary& registeredDefaults() const { return registered_; }

    std::string applicationSpecificSettingsPrefixToUseIniCloud() const override { return "fn.wlk"; }
    const std::vector<std::string>& applicationSpecificSettingKeysToBeStoredIniCloud() const override;
    bool takeValueForKeyFromCloud(const std::string& name, const platform::Value& value) override;
    void synchronizeUserDefaults() override;

private:
    void applyServerSettingsOnMain(const platform::Value& answer);
    void store(const std::string& name, const platform::Value& value);

    platform::UserDefaults& defaults_;
    platform::SecretStore& secrets_;
    platform::Dictionary registered_;
    platform::ObserverToken changeObserver_;
    mutable std::mutex mutex_;

#define FN_FIELD(Type, name, Name, def, registered) Type name##_ = def;
    KV_FRAMEWORK_SETTINGS(FN_FIELD)
    FN_APP_SETTINGS(FN_FIELD)
#undef FN_FIELD
};
