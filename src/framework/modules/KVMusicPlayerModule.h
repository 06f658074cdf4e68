#pragma once
// The music-player module: reads powerSongId and musicPlayerShuffleModeOn at the moment of use.
// Its own behaviour belongs to a later subsystem; until then it is only listed and set up.
#include "framework/core/KVModule.h"

class KVMusicPlayerModule : public KVModule {
    KV_MODULE(KVMusicPlayerModule)
};
