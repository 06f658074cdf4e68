#pragma once
// A change of settings the rider made on a screen, kept only when it reaches the disk. The
// settings object applies and stores each pair ("kAppSettingChanged"); when the user defaults
// could not be written, the change is taken back - the settings go on with what is stored - and
// the system's reason is answered, for the screen to tell the rider and to show the old value.
// Main thread.
//
//   if (const auto why = changeSettings(this, {{"wheelCircumferenceInMeter", 2.2}}); !why.empty())
//       makeSettingNotSavedAlert(why)->show();
#include <optional>
#include <string>

#include "platform/Value.h"

// `before`: the values to go back to; when not given, the settings' values before the change.
std::string changeSettings(const void* sender, const platform::Dictionary& changes,
                           std::optional<platform::Dictionary> before = std::nullopt);
// The same for settings already changed in memory and saved by someone else (the settings
// object's saveToUserDefaults): empty when the user defaults are on the disk, else why not,
// with `before` put back.
std::string keepSavedSettings(const void* sender, const platform::Dictionary& before);
// A value the settings screens' kit wrote to its own store, then announced: kept when the store
// is on the disk, else `before` goes back into the store and the settings, and why is answered.
class VESKSettingsStore;
std::string keepStoredSetting(VESKSettingsStore& store, const void* sender, const std::string& key,
                              const platform::Value& before);
// The settings' values of the names in `names`, as they are now (empty when the settings cannot
// answer them).
platform::Dictionary currentSettingValues(const platform::Dictionary& names);
