#pragma once
// What the heart-rate and cadence zone editors share: one button per zone border with the zone
// names between them, a value list in a panel that slides up from the bottom, and a working
// copy of the borders that reaches the settings only on "Done" (as "kAppSettingChanged").
// A border always stays strictly between its neighbours. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sensorsettings/KVValuePickerDataSource.h"
#include "platform/Value.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/PickerView.h"
#include "ui/ViewController.h"

class KVFrameworkSettings;

class KVZonesEditorViewController : public ui::ViewController, public KVValuePickerDelegate {
public:
    static constexpr double kPanelSeconds = 0.3;
    static constexpr int kHighestBorder = 250;
    static constexpr float kTallScreenShift = 40;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidUnload();

    // A border button's action (index 0 the lowest border).
    void showPicker(int index);
    void doneClicked();
    void pickerSelectedValue(KVValuePickerDataSource& picker, float value) override;

    const std::vector<int>& borders() const { return borders_; }
    int currentButtonToPick() const { return current_; }
    ui::Button& borderButton(int index) { return *buttons_[std::size_t(index)]; }
    ui::PickerView& pickerView() { return *pickerView_; }
    ui::Button& doneButton() { return *doneButton_; }
    ui::View& movingView() { return *movingView_; }
    ui::Label& headerLabel() { return *headerLabel_; }
    ui::View& contentView() { return *contentView_; }
    KVValuePickerDataSource& dataSource() { return *dataSource_; }

protected:
    KVZonesEditorViewController(const std::string& name, std::vector<std::string> borderKeys, std::vector<std::string> zoneKeys,
                                std::vector<std::string> zoneComments, std::string unitKey, std::string unitComment);
    static std::shared_ptr<KVFrameworkSettings> settings();
    // The working borders from the settings, and the buttons' titles.
    void readBorders();
    void refreshButtons();
    virtual void loadEditor() = 0;
    virtual bool pressingTheEditedButtonIsDone() const { return false; }
    virtual void addSettingsToPost(platform::Dictionary& changes) const { (void)changes; }
    virtual int borderSetting(KVFrameworkSettings& s, int index) const = 0;
    // The working borders to the settings. When they could not be saved, the settings go back to
    // `before` (else to what they held), the buttons show that, and the rider is told why.
    void postBorders(std::optional<platform::Dictionary> before = std::nullopt);
    platform::Dictionary borderSettings() const;  // the settings' values of the borders now

    std::vector<std::string> borderKeys_, zoneKeys_, zoneComments_;
    std::string unitKey_, unitComment_;
    std::vector<int> borders_;
    int current_ = -1;
    std::shared_ptr<KVValuePickerDataSource> dataSource_;
    std::shared_ptr<ui::Label> headerLabel_;
    std::vector<std::shared_ptr<ui::Label>> zoneLabels_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::shared_ptr<ui::PickerView> pickerView_;
    std::shared_ptr<ui::View> movingView_, contentView_;
    std::shared_ptr<ui::Button> doneButton_;
    std::shared_ptr<ui::ImageView> backgroundImageView_;
};

// The six heart-rate borders ("Heart Rate Zones"), opened by the zones overview's edit button.
class HeartrateZonesSettingsViewController : public KVZonesEditorViewController {
public:
    static void registerLayout();
    HeartrateZonesSettingsViewController();
    std::string className() const override { return "HeartrateZonesSettingsViewController"; }
    int maxHeartRate() const { return maxHeartRate_; }

protected:
    void loadEditor() override;
    bool pressingTheEditedButtonIsDone() const override { return true; }
    void addSettingsToPost(platform::Dictionary& changes) const override;
    int borderSetting(KVFrameworkSettings& s, int index) const override;

private:
    int maxHeartRate_ = -1;
};

// The five cadence borders ("Cadence Zones"), with a reset to the defaults.
class CadenceZonesSettingsViewController : public KVZonesEditorViewController {
public:
    static void registerLayout();
    CadenceZonesSettingsViewController();
    std::string className() const override { return "CadenceZonesSettingsViewController"; }
    void resetToDefaultValues();

protected:
    void loadEditor() override;
    int borderSetting(KVFrameworkSettings& s, int index) const override;
};
