#pragma once
// The live-tracking module: reads the live-tracking settings.
// Its own behaviour belongs to a later subsystem; until then it is only listed and set up.
#include "framework/core/KVModule.h"

class LiveTrackingModule : public KVModule {
    KV_MODULE(LiveTrackingModule)
};
