/*
 * Registers the sensor hub; its listener and state live in the header.
 */
#include "framework/modules/KVSensorModule.h"

KV_REGISTER_MODULE(KVSensorModule)
