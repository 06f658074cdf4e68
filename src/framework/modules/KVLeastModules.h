#pragma once
// The modules of the application's list that have only their least form so far, by type, so
// that a list built by name finds them linked in.
#include <vector>

#include "framework/core/KVModule.h"

std::vector<KVModuleClass> kvLeastModuleClasses();
