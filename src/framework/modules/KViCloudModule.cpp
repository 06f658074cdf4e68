/*
 * Copies settings into the cloud key-value store whenever the store notification arrives or the
 * method is called directly. The constructor subscribes, and each run reads the current settings
 * afresh, so nothing is cached between runs.
 */
#include "framework/modules/KViCloudModule.h"

#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/modules/KViCloudModuleSettings.h"
#include "platform/KeyValueStore.h"

KV_REGISTER_MODULE(KViCloudModule)

namespace {
// Shared by every product of the family, so not under the product's prefix.
const char* const kCommonSettingKeys[] = {"isMetric", "isCelsius"};
}  // namespace

KViCloudModule::KViCloudModule() {
    // The callback holds a bare this, so the subscription must not outlive the module.
    storeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotifyStoreSettingsToiCloudNotification, nullptr,
        [this](const platform::Notification&) { storeSettingsToiCloud(); });
}

void KViCloudModule::storeSettingsToiCloud() {
    // The cast also gives null when there are no settings at all, so one test covers both cases.
    auto cloud = std::dynamic_pointer_cast<KViCloudModuleSettings>(settings());
    if (!cloud) return;
    auto& store = platform::KeyValueStore::defaultStore();
    auto write = [&](const std::string& key, const std::string& name) {
        platform::Value value = cloud->valueForKey(name);
        // A null value is skipped, not written, so an entry stored earlier under that key stays as
        // it was.
        if (!value.isNull()) store.setObject(key, std::move(value));
    };
    const std::string prefix = cloud->applicationSpecificSettingsPrefixToUseIniCloud();
    for (const auto& name : cloud->applicationSpecificSettingKeysToBeStoredIniCloud()) write(prefix + "." + name, name);
    for (const char* name : kCommonSettingKeys) write(std::string("common.") + name, name);
}
