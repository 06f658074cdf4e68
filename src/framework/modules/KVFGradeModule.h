#pragma once
// The grade module: follows the ride; the live grade and rate of climb are not computed yet.
// It does nothing more yet: the application lists it and sets it up.
#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"

class KVFGradeModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVFGradeModule)
};
