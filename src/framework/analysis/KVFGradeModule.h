#pragma once
// The grade module: follows the ride; grade and rate of climb come with the analysis subsystem.
// Its own behaviour belongs to a later subsystem; until then it is only listed and set up.
#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"

class KVFGradeModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVFGradeModule)
};
