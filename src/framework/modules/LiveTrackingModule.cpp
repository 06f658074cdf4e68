/*
 * Registers the live-tracking module, which adds no behaviour of its own here.
 */
#include "framework/modules/LiveTrackingModule.h"

KV_REGISTER_MODULE(LiveTrackingModule)
