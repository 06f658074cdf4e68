#pragma once
// The height step: centimetres (120 to 220) or feet and inches (4'0" to 6'11"). The record
// always holds centimetres; the unit wheel here does not change the application's units.
// Forward stores 180 cm when nothing was ever picked.
#include "app/login/KVRegisterViewController.h"
#include "ui/Label.h"
#include "ui/PickerView.h"

class KVRegisterHeightViewController : public KVRegisterViewController,
                                       public ui::PickerViewDataSource,
                                       public ui::PickerViewDelegate {
public:
    static constexpr float kDefaultHeightCm = 180;
    static constexpr int kMinCm = 120, kCmRows = 101, kDefaultCmRow = 60;
    static constexpr int kMinFeet = 4, kFeetRows = 3, kDefaultFeetRow = 1, kDefaultInchRow = 10;

    KVRegisterHeightViewController(std::shared_ptr<KVLoginUserModel> userModel, int loginModuleType);
    static std::shared_ptr<KVRegisterViewController> create(std::shared_ptr<KVLoginUserModel> userModel, int mode);
    std::string className() const override { return "KVRegisterHeightViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool canGoNext() override;

    bool isUnitCm() const { return isUnitCm_; }
    float heightInCm() const { return heightInCm_; }
    const std::shared_ptr<ui::PickerView>& heightPicker() const { return heightPicker_; }
    const std::shared_ptr<ui::Label>& heightLabel() const { return heightLabel_; }

    int numberOfComponentsInPickerView(ui::PickerView& pv) override;
    int pickerViewNumberOfRowsInComponent(ui::PickerView& pv, int component) override;
    float pickerViewWidthForComponent(ui::PickerView& pv, int component) override;
    float pickerViewRowHeightForComponent(ui::PickerView& pv, int component) override;
    std::string pickerViewTitleForRowForComponent(ui::PickerView& pv, int row, int component) override;
    void pickerViewDidSelectRowInComponent(ui::PickerView& pv, int row, int component) override;

private:
    // The rows that show `heightInCm` in the current unit.
    void calculatePickerValues();
    // Reloads the wheels and selects the value rows; the unit row follows on the next turn.
    void reloadPicker();
    int unitComponent() const { return isUnitCm_ ? 1 : 2; }

    std::shared_ptr<ui::Label> heightLabel_;
    std::shared_ptr<ui::PickerView> heightPicker_;
    bool isUnitCm_ = true;
    float heightInCm_ = -1;
    int rows_[2] = {0, 0};
};
