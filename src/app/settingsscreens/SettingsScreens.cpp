/*
 * Fills the shared controller registry with a factory for each settings screen, so that a screen
 * can be made from its class name. The work runs once per process, however often it is asked for.
 */
#include "app/settingsscreens/SettingsScreens.h"

#include <memory>
#include <mutex>

#include "app/settingsscreens/AboutScreens.h"
#include "app/settingsscreens/KVUMyFitnessPalViewController.h"
#include "app/settingsscreens/LiveTrackingSettingsViewController.h"
#include "app/settingsscreens/RemoteControlSettingsViewController.h"
#include "app/settingsscreens/SportTypeTableViewController.h"
#include "app/settingsscreens/VoiceFBVoicePickerTableViewController.h"
#include "app/settingsscreens/WheelSizeSettingsViewController.h"
#include "ui/ControllerRegistry.h"

namespace {
// The factory makes a new screen at each call, so no state carries over between openings. T needs
// a constructor without arguments, and the name must match the specifier files exactly.
template <class T> void add(const char* name) {
    ui::ControllerRegistry::shared().add(name, [] { return std::make_shared<T>(); });
}
}  // namespace

void registerSettingsScreens() {
    static std::once_flag once;
    std::call_once(once, [] {
        // This class and the last one register themselves through their own registerLayout instead
        // of add.
        SportTypeTableViewController::registerLayout();
        add<LiveTrackingSettingsViewController>("LiveTrackingSettingsViewController");
        add<RemoteControlSettingsViewController>("RemoteControlSettingsViewController");
        add<WheelSizeSettingsViewController>("WheelSizeSettingsViewController");
        add<AboutViewController>("AboutViewController");
        add<HelpViewController>("HelpViewController");
        add<AboutBikeViewController>("AboutBikeViewController");
        add<SensorShopViewController>("SensorShopViewController");
        add<VoiceFBVoicePickerTableViewController>("VoiceFBVoicePickerTableViewController");
        KVUMyFitnessPalViewController::registerLayout();
    });
}
