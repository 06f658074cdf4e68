#pragma once
// The route manager: follows the ride; its route work comes with the routes subsystem.
// Its own behaviour belongs to a later subsystem; until then it is only listed and set up.
#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"

class KVFRouteModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVFRouteModule)
};
