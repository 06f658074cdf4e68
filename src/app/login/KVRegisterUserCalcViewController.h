#pragma once
// The weight step: whole number, tenth and unit wheels, kilograms (30.0 to 349.9) or pounds
// (67.0 to 771.9). The record always holds kilograms; the unit wheel is the application's unit
// setting. Showing the step already stores the weight it shows.
#include "app/login/KVRegisterViewController.h"
#include "ui/Label.h"
#include "ui/PickerView.h"

class KVRegisterUserCalcViewController : public KVRegisterViewController,
                                         public ui::PickerViewDataSource,
                                         public ui::PickerViewDelegate {
public:
    static constexpr int kMinKg = 30, kKgRows = 320;
    static constexpr int kMinLb = 67, kLbRows = 705;
    static constexpr int kDefaultKgRow = 45;   // 75 kg
    static constexpr int kDefaultLbRow = 98;   // 165 lb

    KVRegisterUserCalcViewController(std::shared_ptr<KVLoginUserModel> userModel, int loginModuleType);
    static std::shared_ptr<KVRegisterViewController> create(std::shared_ptr<KVLoginUserModel> userModel, int mode);
    std::string className() const override { return "KVRegisterUserCalcViewController"; }

    void viewDidLoad() override;
    const std::shared_ptr<ui::PickerView>& weightPicker() const { return weightPicker_; }

    int numberOfComponentsInPickerView(ui::PickerView& pv) override;
    int pickerViewNumberOfRowsInComponent(ui::PickerView& pv, int component) override;
    float pickerViewWidthForComponent(ui::PickerView& pv, int component) override;
    float pickerViewRowHeightForComponent(ui::PickerView& pv, int component) override;
    std::string pickerViewTitleForRowForComponent(ui::PickerView& pv, int row, int component) override;
    void pickerViewDidSelectRowInComponent(ui::PickerView& pv, int row, int component) override;

private:
    bool showsKg() const;
    // Selects the rows of a weight in the shown unit, without telling anyone.
    void showWeight(float value, int minimum);

    std::shared_ptr<ui::Label> weightLabel_;
    std::shared_ptr<ui::PickerView> weightPicker_;
};
