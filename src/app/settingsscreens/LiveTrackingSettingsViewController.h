#pragma once
// Whether rides are tracked live (off, on, or asked at each start), whether friends may cheer,
// and whether the start of a live-tracked ride is posted to the social networks. Every change
// posts all three settings with "kAppSettingChanged"; switching sharing on for live rides
// without the social network's post permission asks for it. Main thread only.
#include <memory>

#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"
#include "ui/Switch.h"
#include "ui/ViewController.h"

class LiveTrackingSettingsViewController : public ui::ViewController, public ui::AlertViewDelegate {
public:
    static constexpr int kPermissionAlertTag = 1;
    static constexpr float kCornerRadius = 5;  // points, the content panel

    LiveTrackingSettingsViewController() : ui::ViewController("LiveTrackingSettingsViewController") {}
    std::string className() const override { return "LiveTrackingSettingsViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    // What any of the three controls does (nothing without a sender).
    void saveSettings(ui::Control* sender);
    void reloadSettings();
    void setSegmentedControlIndex(int index);
    void localizeUI();
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;

    const std::shared_ptr<ui::SegmentedControl>& livetrackingEnabledControl() const { return modeControl_; }
    const std::shared_ptr<ui::Switch>& cheeringSwitch() const { return cheeringSwitch_; }
    const std::shared_ptr<ui::Switch>& socialNetworkSwitch() const { return socialSwitch_; }
    const std::shared_ptr<ui::Label>& cheeringDescriptionLabel() const { return cheeringDescription_; }

private:
    std::shared_ptr<ui::SegmentedControl> modeControl_;
    std::shared_ptr<ui::Switch> cheeringSwitch_, socialSwitch_;
    std::shared_ptr<ui::Label> cheeringTitle_, cheeringDescription_, socialTitle_, socialDescription_;
    std::shared_ptr<ui::View> settingsView_, contentView_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
};
