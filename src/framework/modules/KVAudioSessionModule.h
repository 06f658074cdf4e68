#pragma once
// The audio-session module: reads its settings (vfbPauseMusic) at the moment of use.
// It does nothing more yet: the application lists it and sets it up.
#include "framework/core/KVModule.h"

class KVAudioSessionModule : public KVModule {
    KV_MODULE(KVAudioSessionModule)
};
