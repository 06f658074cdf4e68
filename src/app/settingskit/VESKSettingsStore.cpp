/*
 * Implements the object operations on which the inherited typed setters and getters rest; the file
 * store changes a dictionary in memory, and its changes reach the disk only through synchronize.
 */
#include "app/settingskit/VESKSettingsStore.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

VESKSettingsStoreUserDefaults::VESKSettingsStoreUserDefaults() : defaults_(platform::UserDefaults::standard()) {}

void VESKSettingsStoreUserDefaults::setObjectForKey(const platform::Value& value, const std::string& key) {
    defaults_.setObject(key, value);
}

platform::Value VESKSettingsStoreUserDefaults::objectForKey(const std::string& key) const {
    return defaults_.objectForKey(key);
}

bool VESKSettingsStoreUserDefaults::synchronize() { return defaults_.synchronize(); }

VESKSettingsStoreFile::VESKSettingsStoreFile(std::string path) : path_(std::move(path)) {
    if (auto root = platform::PropertyList::readFile(path_))
        if (const auto* d = root->asDictionary()) dict_ = *d;
}

void VESKSettingsStoreFile::setObjectForKey(const platform::Value& value, const std::string& key) {
    // Null removes the key, so a later read gives null just as for a key that was never set, and
    // the written file has no entry for it.
    if (value.isNull())
        dict_.erase(key);
    else
        dict_[key] = value;
}

platform::Value VESKSettingsStoreFile::objectForKey(const std::string& key) const {
    auto it = dict_.find(key);
    return it == dict_.end() ? platform::Value() : it->second;
}

bool VESKSettingsStoreFile::synchronize() { return platform::PropertyList::writeFile(path_, platform::Value(dict_)); }
