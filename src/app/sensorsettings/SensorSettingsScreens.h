#pragma once
// Registers every sensor and zone screen with ui::ControllerRegistry, so that the settings
// screens open them by class name. Call once at start-up, beside the other registrations.
void registerSensorSettingsScreens();
