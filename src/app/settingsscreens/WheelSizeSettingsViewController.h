#pragma once
// The wheel circumference that the speed sensor uses, chosen in millimetres (1500 to 2999) on
// a picker that slides up from the bottom; closing the picker stores the choice in metres.
// Opened from the settings and from the sensor settings, which say whether it is presented
// modally (then no tab bar lies below the picker). Main thread only.
#include <memory>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/PickerView.h"
#include "ui/Toolbar.h"
#include "ui/ViewController.h"

class WheelSizeSettingsViewController : public ui::ViewController,
                                        public ui::PickerViewDataSource,
                                        public ui::PickerViewDelegate {
public:
    static constexpr int kFirstMillimetres = 1500;
    static constexpr int kRows = 1500;                // 1500 mm to 2999 mm in steps of 1 mm
    static constexpr float kComponentWidth = 160;     // points
    static constexpr float kRowHeight = 40;           // points
    static constexpr float kTabBarAllowance = 49;     // points
    static constexpr double kSlideSeconds = 0.3;

    WheelSizeSettingsViewController() : ui::ViewController("WheelSizeSettingsViewController") {}
    std::string className() const override { return "WheelSizeSettingsViewController"; }

    bool shouldBePresentedModal() const { return modal_; }
    void setShouldBePresentedModal(bool on) { modal_ = on; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void showPicker();
    void hidePicker();
    void localizeUI();
    // The picker row of a circumference in metres (clamped to the rows).
    static int rowForCircumference(float metres);
    static std::string titleForRow(int row);

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return kRows; }
    float pickerViewWidthForComponent(ui::PickerView&, int) override { return kComponentWidth; }
    float pickerViewRowHeightForComponent(ui::PickerView&, int) override { return kRowHeight; }
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override { return titleForRow(row); }

    const std::shared_ptr<ui::Button>& wheelSizeButton() const { return wheelSizeButton_; }
    const std::shared_ptr<ui::Button>& chooseButton() const { return chooseButton_; }
    const std::shared_ptr<ui::Toolbar>& pickerToolbar() const { return pickerToolbar_; }
    const std::shared_ptr<ui::PickerView>& pickerView() const { return pickerView_; }
    const std::shared_ptr<ui::View>& pickerContentView() const { return pickerContentView_; }

private:
    float restingY() const;

    bool modal_ = false;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::Button> chooseButton_, wheelSizeButton_;
    std::shared_ptr<ui::PickerView> pickerView_;
    std::shared_ptr<ui::View> pickerContentView_;
    std::shared_ptr<ui::Toolbar> pickerToolbar_;
};
