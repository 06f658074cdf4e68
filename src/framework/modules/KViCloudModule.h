#pragma once
// The cloud key-value store module of the settings.
// Its own behaviour belongs to a later subsystem; until then it is only listed and set up.
#include "framework/core/KVModule.h"

class KViCloudModule : public KVModule {
    KV_MODULE(KViCloudModule)
};
