#pragma once
// The music-player module: reads powerSongId and musicPlayerShuffleModeOn at the moment of use.
// It does nothing more yet: the application lists it and sets it up.
#include "framework/core/KVModule.h"

class KVMusicPlayerModule : public KVModule {
    KV_MODULE(KVMusicPlayerModule)
};
