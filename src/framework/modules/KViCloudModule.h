#pragma once
// The cloud key-value store module of the settings: on "kNotifyStoreSettingsToiCloudNotification"
// it writes the settings the settings object lists into the cloud store, each under
// "<prefix>.<name>", and the common unit settings under "common.<name>". What other devices
// write is not taken in yet.
#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"

class KViCloudModule : public KVModule {
    KV_MODULE(KViCloudModule)
public:
    KViCloudModule();

    // Writes the mirrored settings now (a settings object without the cloud list: nothing).
    void storeSettingsToiCloud();

private:
    platform::ObserverToken storeObserver_;
};
