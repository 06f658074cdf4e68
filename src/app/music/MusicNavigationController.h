#pragma once
// The music screens as the ride tab presents them: a navigation container over the music
// screen, in the application's brown, on the history-list gradient.
#include "ui/NavigationController.h"

class MusicNavigationController : public ui::NavigationController {
public:
    MusicNavigationController();
    std::string className() const override { return "MusicNavigationController"; }
    void loadView() override;
};
