#pragma once
// The voice chooser lives with the settings screens.
#include "app/settingsscreens/VoiceFBVoicePickerTableViewController.h"
