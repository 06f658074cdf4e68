#include "app/settingsscreens/SettingsScreens.h"

#include <mutex>

#include "app/settingsscreens/SportTypeTableViewController.h"

void registerSettingsScreens() {
    static std::once_flag once;
    std::call_once(once, [] { SportTypeTableViewController::registerLayout(); });
}
