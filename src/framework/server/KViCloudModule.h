#pragma once
// Mirrors the user's chosen settings into the cloud key-value store, so that the same user's
// devices share them, and applies what other devices write there.
//
// Keys: the settings the settings object lists under "<prefix>.<name>", the two settings common
// to the maker's applications ("isMetric", "isCelsius") under "common.<name>".
//  - Local to store: on "kNotifyStoreSettingsToiCloudNotification" every listed setting that has
//    a value is written, then the store is synchronized.
//  - Store to local: on the store's external-change notification from the server or the initial
//    download (quota and account changes are ignored), each changed key of ours, in sorted order,
//    whose value is of the setting's type (and, for the few settings whose screens or rides would
//    break, within their range) is set on the settings object and stored; then the user defaults
//    are synchronized and "kNotifySettingsData" is posted with the list of the names taken as
//    its payload ("userObject"; possibly empty), where a settings screen's change carries a
//    dictionary of names and values (settingsDataNamesSetting reads both). Whatever device
//    wrote last wins.
//
// Main thread only.
#include <string>
#include <vector>

#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

class KViCloudModule : public KVModule {
    KV_MODULE(KViCloudModule)
public:
    ~KViCloudModule() override;

    void initializeAfterSettingsAndDelegateHaveBeenSet() override;
    // Listens to the store and to the settings object; nothing when already listening.
    void start();
    void stop();
    bool isSyncing() const { return isSyncing_; }

    void updateToiCloud();
    void updateFromiCloud(const platform::Notification& notification);

    static const std::vector<std::string>& commonSettingKeysToBeStoredIniCloud();
    // Removes the keys from the store and synchronizes it.
    static void removeSettingsFromiCloudWithArray(const std::vector<std::string>& keys);
    // Whether a value another device wrote fits the setting whose current value is `current`.
    static bool valueFitsSetting(const std::string& name, const platform::Value& current, const platform::Value& value);

private:
    bool isSyncing_ = false;
    platform::ObserverBag observers_;
};
