/*
 * Registers the weather module; its two switches are kept in the header.
 */
#include "framework/modules/KVWeatherModule.h"

KV_REGISTER_MODULE(KVWeatherModule)
