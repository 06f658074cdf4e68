#pragma once
// The battery module: reads vfbSaySystemEvents at the moment of use.
// Its own behaviour belongs to a later subsystem; until then it is only listed and set up.
#include "framework/core/KVModule.h"

class BatteryModule : public KVModule {
    KV_MODULE(BatteryModule)
};
