#pragma once
// The headset remote-control module: reads remoteControlEventsEnabled at the moment of use.
// Its own behaviour belongs to a later subsystem; until then it is only listed and set up.
#include "framework/core/KVModule.h"

class RemoteControlModule : public KVModule {
    KV_MODULE(RemoteControlModule)
};
