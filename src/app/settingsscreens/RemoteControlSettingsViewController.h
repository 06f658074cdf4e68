#pragma once
// Whether the headphone remote's button starts and pauses rides, with a looping demonstration:
// a slow double click of the remote, then "Session started!" or "Session paused!" fading in and
// out, alternately. The loop runs from loading until the screen goes or another screen is
// pushed over it, and is not restarted on return. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

class RemoteControlSettingsViewController : public ui::ViewController, public ui::NavigationControllerDelegate {
public:
    struct Step {
        double delay;  // seconds before the click picture changes
        float alpha;   // the click picture's opacity after the step
    };
    static constexpr double kFadeInDelay = 0.2, kFadeInDuration = 0.4;    // seconds
    static constexpr double kFadeOutDelay = 2.0, kFadeOutDuration = 0.4;  // seconds
    static constexpr double kClickDuration = 0.1;                         // seconds

    RemoteControlSettingsViewController() : ui::ViewController("RemoteControlSettingsViewController") {}
    std::string className() const override { return "RemoteControlSettingsViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void remoteEventsSwitchChangedValue();
    // The loop's step: after each of its animations, and once with no name to begin.
    void animationDidStopFinished(const std::string& name, bool finished);
    void localizeUI();
    void willShowViewController(ui::NavigationController& nav, ui::ViewController& vc, bool animated) override;

    const std::shared_ptr<ui::Switch>& turnRemoteEventsOnSwitch() const { return switch_; }
    const std::shared_ptr<ui::ImageView>& clickEffectView() const { return clickEffectView_; }
    const std::shared_ptr<ui::Label>& effectLabel() const { return effectLabel_; }
    const std::vector<Step>& animationArray() const { return steps_; }
    bool runAnimation() const { return runAnimation_; }

private:
    std::shared_ptr<ui::Switch> switch_;
    std::shared_ptr<ui::ImageView> headphonesView_, clickEffectView_;
    std::shared_ptr<ui::Label> effectLabel_, infoLabel_, switchLabel_;
    std::shared_ptr<ui::TextView> infoTextView_;
    std::vector<Step> steps_;
    std::size_t currentAnimationIndex_ = 0;
    bool effectSessionRunning_ = true;
    bool runAnimation_ = false;
};
