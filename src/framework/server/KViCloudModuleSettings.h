#pragma once
// What the cloud module needs of the settings object: which settings it mirrors, under which
// prefix, and their values by name.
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
};
