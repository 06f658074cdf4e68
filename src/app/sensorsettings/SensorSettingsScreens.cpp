#include "app/sensorsettings/SensorSettingsScreens.h"

#include "app/sensorsettings/HeartrateSettingsDetailViewController.h"
#include "app/sensorsettings/HeartrateSettingsViewController.h"
#include "app/sensorsettings/HeartrateZonesOverviewViewController.h"
#include "app/sensorsettings/KVZonesEditorViewController.h"
#include "app/sensorsettings/SensorSettingsViewController.h"

void registerSensorSettingsScreens() {
    SensorSettingsViewController::registerLayout();
    HeartrateSettingsViewController::registerLayout();
    HeartrateSettingsDetailViewController::registerLayout();
    HeartrateZonesOverviewViewController::registerLayout();
    HeartrateZonesSettingsViewController::registerLayout();
    CadenceZonesSettingsViewController::registerLayout();
}
