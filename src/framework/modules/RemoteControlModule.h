#pragma once
// The headset remote-control module: reads remoteControlEventsEnabled at the moment of use.
// It does nothing more yet: the application lists it and sets it up.
#include "framework/core/KVModule.h"

class RemoteControlModule : public KVModule {
    KV_MODULE(RemoteControlModule)
};
