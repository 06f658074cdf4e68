/*
 * Holds only the module's registration; the class itself is in the header.
 */
#include "framework/modules/KVMusicPlayerModule.h"

KV_REGISTER_MODULE(KVMusicPlayerModule)
