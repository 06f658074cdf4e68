#include "framework/modules/KViCloudModule.h"

KV_REGISTER_MODULE(KViCloudModule)
