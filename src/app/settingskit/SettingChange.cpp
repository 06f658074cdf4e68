/*
 * Takes setting changes made on screens back when they cannot be written to disk. changeSettings
 * notes the old values, posts the new ones and lets keepSavedSettings check the save; on failure
 * the old values go out in the same kind of message. keepStoredSetting does this for one value
 * that is already in a screen's store. An empty answer means the change was kept.
 */
#include "app/settingskit/SettingChange.h"

#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/VESKSettingsStore.h"
#include "framework/core/KVFramework.h"
#include "framework/server/KViCloudModuleSettings.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

platform::Dictionary currentSettingValues(const platform::Dictionary& names) {
    platform::Dictionary values;
    auto framework = KVFramework::sharedKVFramework();
    auto* settings = dynamic_cast<KViCloudModuleSettings*>(framework ? framework->settings().get() : nullptr);
    if (!settings) return values;
    // A name that answers null is left out of the result, so a later rollback posts nothing for
    // it.
    for (const auto& [name, value] : names) {
        (void)value;
        if (auto now = settings->valueForKey(name); !now.isNull()) values[name] = now;
    }
    return values;
}

std::string keepSavedSettings(const void* sender, const platform::Dictionary& before) {
    // The settings object has synchronized already; a write that failed is tried once more
    // here, for its reason (the console tells a cause once).
    auto& defaults = platform::UserDefaults::standard();
    if (defaults.synchronize()) return {};
    std::string why = defaults.lastError();
    // Callers take an empty text for success, so a failure without a reason still needs words.
    if (why.empty()) why = "the settings could not be written";
    if (!before.empty())
        platform::NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, sender,
                                                           platform::Value(before));
    return why;
}

std::string keepStoredSetting(VESKSettingsStore& store, const void* sender, const std::string& key,
                              const platform::Value& before) {
    if (store.synchronize()) return {};
    // The store of every settings screen is the user defaults (the settings object's own).
    std::string why = platform::UserDefaults::standard().lastError();
    if (why.empty()) why = "the settings could not be written";
    // The store gets the old value first, then the message brings the settings object back in line
    // with it.
    store.setObjectForKey(before, key);
    platform::NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, sender,
                                                       platform::Dictionary{{key, before}});
    return why;
}

std::string changeSettings(const void* sender, const platform::Dictionary& changes,
                           std::optional<platform::Dictionary> before) {
    // Read before the post below, whose handler overwrites these values.
    const platform::Dictionary old = before ? *before : currentSettingValues(changes);
    platform::NotificationCenter::defaultCenter().post(FennowlarkSettings::kAppSettingChanged, sender,
                                                       platform::Value(changes));
    return keepSavedSettings(sender, old);
}
