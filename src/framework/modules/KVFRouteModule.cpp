#include "framework/modules/KVFRouteModule.h"

KV_REGISTER_MODULE(KVFRouteModule)
