#pragma once
// The battery module: reads vfbSaySystemEvents at the moment of use.
// It does nothing more yet: the application lists it and sets it up.
#include "framework/core/KVModule.h"

class BatteryModule : public KVModule {
    KV_MODULE(BatteryModule)
};
