#pragma once
// The main tab screen, as far as the live ride screen's services ask until that screen is
// built: a titled placeholder that, whenever its view loads, posts
// "kNotifyCheckForOpenSessionNow" and, the first time in the process, "kNotifyAppStarted".
#include "ui/ViewController.h"

class SwitchViewController : public ui::ViewController {
public:
    SwitchViewController();
    std::string className() const override { return "SwitchViewController"; }
    // Makes the interface-file name "SwitchViewController" build this screen.
    static void registerLayout();
    void viewDidLoad() override;
};
