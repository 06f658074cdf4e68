#pragma once
// The partner-account handler lives with the settings screens.
#include "app/settingsscreens/KVUMyFitnessPalHandler.h"
