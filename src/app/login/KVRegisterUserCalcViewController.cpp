/*
 * Lets the user set a weight with three wheels: whole number, tenth and unit. The record holds
 * kilograms and is rewritten as soon as a number wheel turns. The unit wheel changes the record's
 * unit as well, unlike the one in the height step. Row counts follow the record's unit while
 * titles and conversions follow the unit wheel, so the two have to be kept in step.
 */
#include "app/login/KVRegisterUserCalcViewController.h"

#include <cmath>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLoginUserModel.h"

KVRegisterUserCalcViewController::KVRegisterUserCalcViewController(std::shared_ptr<KVLoginUserModel> userModel,
                                                                   int loginModuleType)
    : KVRegisterViewController(std::move(userModel), "KVRegisterUserCalcViewController", loginModuleType) {}

std::shared_ptr<KVRegisterViewController> KVRegisterUserCalcViewController::create(
    std::shared_ptr<KVLoginUserModel> userModel, int mode) {
    return std::make_shared<KVRegisterUserCalcViewController>(std::move(userModel), mode);
}

void KVRegisterUserCalcViewController::viewDidLoad() {
    KVRegisterViewController::viewDidLoad();
    const float w = view()->bounds().width();
    weightLabel_ = makeLabel({20, 85, w - 40, 21}, textColor());
    weightPicker_ = std::make_shared<ui::PickerView>(ui::Rect{0, 112, w, ui::PickerView::kHeight});
    weightPicker_->setShowsSelectionIndicator(true);
    view()->addSubview(weightLabel_);
    view()->addSubview(weightPicker_);
    auto self = std::static_pointer_cast<KVRegisterUserCalcViewController>(shared_from_this());
    weightPicker_->setDataSource(std::shared_ptr<ui::PickerViewDataSource>(self, this));
    weightPicker_->setDelegate(std::shared_ptr<ui::PickerViewDelegate>(self, this));

    auto& model = *userModel();
    int whole = 0, tenth = 0;
    // The unit wheel is set first in both branches, because the handler calls below ask showsKg,
    // which reads it, how to convert the rows.
    if (model.isMetric()) {
        weightPicker_->selectRowInComponent(0, 2);
        if (model.weight() < kMinKg) {
            whole = kDefaultKgRow;
        } else {
            whole = int(model.weight()) - kMinKg;
            // 72.96 leaves 9.6 tenths, which round to 10; the carry further down makes that 73.0.
            // The pound branch rounds the whole weight to tenths first, so 160.97 becomes 1610
            // tenths, or 161.0, with nothing to carry.
            tenth = int(std::lround((model.weight() - std::floor(model.weight())) * 10));
        }
    } else {
        weightPicker_->selectRowInComponent(1, 2);
        const float pounds = KVUnitConverter::kgToLb(model.weight());
        if (pounds < kMinLb) {
            whole = kDefaultLbRow;
        } else {
            const long tenths = std::lround(pounds * 10);
            whole = int(tenths / 10) - kMinLb;
            tenth = int(tenths % 10);
        }
    }
    // A tenth that rounds up to the next whole number shows as that number.
    if (tenth >= 10) whole += 1, tenth = 0;
    weightPicker_->selectRowInComponent(whole, 0);
    // The handler is called by hand so that the record takes the weight shown, the default
    // included. This call stores the whole number with the tenth wheel as it stands, and the
    // second one completes it. Both rows were worked out beforehand, so the interim weight does
    // not disturb them.
    pickerViewDidSelectRowInComponent(*weightPicker_, weightPicker_->selectedRowInComponent(0), 0);
    weightPicker_->selectRowInComponent(tenth, 1);
    pickerViewDidSelectRowInComponent(*weightPicker_, tenth, 1);
    weightLabel_->setText(KVLocalizedString("Weight", "Weight"));
    sendStepEvent("Register.Step.Weight");
}

bool KVRegisterUserCalcViewController::showsKg() const { return weightPicker_->selectedRowInComponent(2) == 0; }

int KVRegisterUserCalcViewController::numberOfComponentsInPickerView(ui::PickerView&) { return 3; }

int KVRegisterUserCalcViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
    switch (component) {
        case 0: return userModel()->isMetric() ? kKgRows : kLbRows;
        case 1: return 10;
        default: return 2;
    }
}

float KVRegisterUserCalcViewController::pickerViewWidthForComponent(ui::PickerView&, int) { return 67; }
float KVRegisterUserCalcViewController::pickerViewRowHeightForComponent(ui::PickerView&, int) { return 43; }

std::string KVRegisterUserCalcViewController::pickerViewTitleForRowForComponent(ui::PickerView&, int row, int component) {
    switch (component) {
        case 0: return std::to_string(row + (showsKg() ? kMinKg : kMinLb));
        case 1: return "." + std::to_string(row);
        default:
            return row == 0 ? KVLocalizedString("kg", "unit kg (kilogram)") : KVLocalizedString("lbs", "unit lbs (pounds)");
    }
}

void KVRegisterUserCalcViewController::showWeight(float value, int minimum) {
    // Rounding to tenths before splitting keeps tenth below 10: 72.96 gives 730, so 73 and 0. The
    // value must not lie below minimum, or the row would be negative.
    long tenths = std::lround(double(value) * 10);
    int whole = int(tenths / 10) - minimum, tenth = int(tenths % 10);
    weightPicker_->selectRowInComponent(whole, 0);
    weightPicker_->selectRowInComponent(tenth, 1);
}

void KVRegisterUserCalcViewController::pickerViewDidSelectRowInComponent(ui::PickerView& pv, int row, int component) {
    auto& model = *userModel();
    if (component == 2) {
        // The record's unit goes first, since the reload asks for the row count, which depends on
        // it. This branch returns without writing the weight, so changing the unit does not itself
        // round the stored kilograms.
        model.setIsMetric(row == 0);
        pv.reloadComponent(0);
        if (row == 0) showWeight(model.weight(), kMinKg);
        else showWeight(KVUnitConverter::kgToLb(model.weight()), kMinLb);
        return;
    }
    // Both number wheels are read, whichever one turned. Tenth row 4 beside 72 gives 72.4, stored
    // as it is for kilograms and converted first for pounds.
    const float shown = float(pv.selectedRowInComponent(1)) / 10.f;
    if (showsKg())
        model.setWeight(float(pv.selectedRowInComponent(0) + kMinKg) + shown);
    else
        model.setWeight(KVUnitConverter::lbToKg(float(pv.selectedRowInComponent(0) + kMinLb) + shown));
}
