/*
 * Registers BatteryModule through the module macro and adds no behaviour.
 */
#include "framework/modules/BatteryModule.h"

KV_REGISTER_MODULE(BatteryModule)
