#pragma once
// The heart-rate receiver chooser ("Sensors"): the headset-jack receiver with its chest strap,
// an ANT+ dongle, Bluetooth Smart. A row opens the detail screen of that kind, or, for ANT+ and
// Bluetooth while the fitness-sensor listener carries speed and cadence sensors, the sensor
// settings screen. Opened by class name ("HeartrateSettingsViewController"). Main thread only.
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class HeartrateSettingsViewController : public ui::ViewController {
public:
    static constexpr int kRowReceiver = 0, kRowAntPlus = 1, kRowBluetooth = 2;

    static void registerLayout();
    HeartrateSettingsViewController();
    std::string className() const override { return "HeartrateSettingsViewController"; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload();

    void openSettingsDetail(const ui::View& sender);
    // Phones without Bluetooth LE get no Bluetooth row.
    static bool phoneSupportsBluetoothLE();

    ui::Button& rowButton(int tag) { return *rowButtons_[tag]; }
    ui::View& btleView() { return *btleView_; }
    ui::Label& section2HeadlineLabel() { return *section2HeadlineLabel_; }
    ui::Label& section2DescriptionLabel() { return *section2DescriptionLabel_; }

private:
    void localizeUI();

    std::shared_ptr<ui::Label> section1HeadlineLabel_, section1DescriptionLabel_, section2HeadlineLabel_,
        section2DescriptionLabel_, section3DescriptionLabel_;
    std::shared_ptr<ui::View> btleView_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<ui::Button> rowButtons_[3];
};
