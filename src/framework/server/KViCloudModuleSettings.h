#pragma once
// What the cloud module needs of the settings object: which settings it mirrors, under which
// prefix, their values by name, and a way to take a value another device wrote.
#include <string>
#include <vector>

#include "platform/Value.h"

class KViCloudModuleSettings {
public:
    virtual ~KViCloudModuleSettings() = default;

    virtual std::string applicationSpecificSettingsPrefixToUseIniCloud() const = 0;
    virtual const std::vector<std::string>& applicationSpecificSettingKeysToBeStoredIniCloud() const = 0;
    // The current value of a setting by its name; null for a name that is no setting.
    virtual platform::Value valueForKey(const std::string& name) const = 0;
    // Sets the setting and stores it in the user defaults under its name (written on the next
    // synchronizeUserDefaults); false when the name is no setting or the value does not fit it.
    virtual bool takeValueForKeyFromCloud(const std::string& name, const platform::Value& value) = 0;
    virtual void synchronizeUserDefaults() = 0;
};
