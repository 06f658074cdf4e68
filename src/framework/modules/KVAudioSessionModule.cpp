/*
 * Registers KVAudioSessionModule through the module macro and adds no behaviour.
 */
#include "framework/modules/KVAudioSessionModule.h"

KV_REGISTER_MODULE(KVAudioSessionModule)
