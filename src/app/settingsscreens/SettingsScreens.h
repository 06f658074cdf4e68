#pragma once
// Makes the screens that the specifier files name by class known to the settings kit
// (once; later calls do nothing).
void registerSettingsScreens();
