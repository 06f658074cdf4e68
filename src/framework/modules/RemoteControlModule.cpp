/*
 * Registers the remote-control module, which adds no behaviour of its own here.
 */
#include "framework/modules/RemoteControlModule.h"

KV_REGISTER_MODULE(RemoteControlModule)
