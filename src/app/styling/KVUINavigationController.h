#pragma once
// The navigation controller in which screens are presented modally: portrait only.
#include "ui/NavigationController.h"

class KVUINavigationController : public ui::NavigationController {
public:
    using ui::NavigationController::NavigationController;

    // The portrait-only mask.
    static constexpr unsigned kInterfaceOrientationMaskPortrait = 2;
    unsigned supportedInterfaceOrientations() const { return kInterfaceOrientationMaskPortrait; }
    // Answers YES, but under a name the platform never asks (it asks shouldAutorotate), so
    // rotation follows the platform's default.
    bool shouldAutoRotate() const { return true; }
};
