#include "framework/modules/KVFGradeModule.h"

KV_REGISTER_MODULE(KVFGradeModule)
