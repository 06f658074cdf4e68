#pragma once
// The audio-session module: reads its settings (vfbPauseMusic) at the moment of use.
// Its own behaviour belongs to a later subsystem; until then it is only listed and set up.
#include "framework/core/KVModule.h"

class KVAudioSessionModule : public KVModule {
    KV_MODULE(KVAudioSessionModule)
};
