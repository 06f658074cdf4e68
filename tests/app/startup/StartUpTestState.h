#pragma once
// What a launch leaves behind process-wide (delegate, framework manager, appearance defaults,
// running animations), cleared so the next test launches afresh.
#include "app/framework/FrameworkManager.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/SegmentedControl.h"
#include "ui/Toolbar.h"

inline void resetStartUpState() {
    fennowlarkAppDelegate::resetForTesting();
    ui::NavigationBar::appearance() = {};
    ui::Toolbar::appearance() = {};
    ui::BarButtonItem::appearance() = {};
    ui::SegmentedControl::appearance() = {};
    FrameworkManager::resetForTesting();
    FrameworkManager::setSettingsSource({});
    ui::Animation::resetAll();
}
