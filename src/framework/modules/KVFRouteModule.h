#pragma once
// The route manager: follows the ride; routes are not followed yet.
// It does nothing more yet: the application lists it and sets it up.
#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"

class KVFRouteModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVFRouteModule)
};
