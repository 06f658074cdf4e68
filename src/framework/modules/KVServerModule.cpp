/*
 * Registers the web-service module, whose request methods are defined in the header.
 */
#include "framework/modules/KVServerModule.h"

KV_REGISTER_MODULE(KVServerModule)
