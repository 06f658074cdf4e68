#pragma once
// The live-tracking module: reads the live-tracking settings.
// It does nothing more yet: the application lists it and sets it up.
#include "framework/core/KVModule.h"

class LiveTrackingModule : public KVModule {
    KV_MODULE(LiveTrackingModule)
};
