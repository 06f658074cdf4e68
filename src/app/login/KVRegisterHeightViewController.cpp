/*
 * Lets the user pick a height with wheels, in centimetres or in feet and inches. heightInCm_ is
 * the value that counts: calculatePickerValues derives rows_ from it when the unit changes, and
 * turning a wheel converts the rows back. The record's height is written in canGoNext and not
 * before. The unit wheel comes last, so its index depends on isUnitCm_, and code that changes the
 * unit must reload the wheels before selecting rows.
 */
#include "app/login/KVRegisterHeightViewController.h"

#include <cmath>

#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVLoginUserModel.h"
#include "platform/MainLoop.h"

namespace {
constexpr float kCmPerFoot = 30.48f, kCmPerInch = 2.54f;
constexpr float kFeetPerCm = 0.032808399f, kInchesPerCm = 0.393700787f;
}  // namespace

KVRegisterHeightViewController::KVRegisterHeightViewController(std::shared_ptr<KVLoginUserModel> userModel,
                                                               int loginModuleType)
    : KVRegisterViewController(std::move(userModel), "KVRegisterHeightViewController", loginModuleType) {}

std::shared_ptr<KVRegisterViewController> KVRegisterHeightViewController::create(
    std::shared_ptr<KVLoginUserModel> userModel, int mode) {
    return std::make_shared<KVRegisterHeightViewController>(std::move(userModel), mode);
}

void KVRegisterHeightViewController::viewDidLoad() {
    KVRegisterViewController::viewDidLoad();
    const float w = view()->bounds().width();
    heightLabel_ = makeLabel({20, 95, w - 40, 21}, textColor());
    heightPicker_ = std::make_shared<ui::PickerView>(ui::Rect{0, 122, w, ui::PickerView::kHeight});
    heightPicker_->setShowsSelectionIndicator(true);
    view()->addSubview(heightLabel_);
    view()->addSubview(heightPicker_);
    isUnitCm_ = userModel()->isMetric();
    heightInCm_ = userModel()->height();
    calculatePickerValues();
    if (showTermsOfServiceInfoView()) {
        const float lift = addTermsOfServiceNotice();
        for (const ui::View::Ptr& v : std::initializer_list<ui::View::Ptr>{heightPicker_, heightLabel_}) {
            const ui::Rect f = v->frame();
            v->setFrame({f.x(), f.y() - lift, f.width(), f.height()});
        }
    }
    auto self = std::static_pointer_cast<KVRegisterHeightViewController>(shared_from_this());
    heightPicker_->setDataSource(std::shared_ptr<ui::PickerViewDataSource>(self, this));
    heightPicker_->setDelegate(std::shared_ptr<ui::PickerViewDelegate>(self, this));
    reloadPicker();
    heightLabel_->setText(KVLocalizedString("Height", "Height"));
    sendStepEvent("Register.Step.Height");
}

void KVRegisterHeightViewController::viewWillAppear(bool animated) {
    KVRegisterViewController::viewWillAppear(animated);
    if (!heightPicker_) return;
    // The record's unit may have changed since the last visit, for instance through the unit wheel
    // of the weight step. It wins over a unit chosen here, while heightInCm_ is kept and shown in
    // new rows.
    if (isUnitCm_ != userModel()->isMetric()) {
        isUnitCm_ = userModel()->isMetric();
        calculatePickerValues();
    }
    reloadPicker();
}

void KVRegisterHeightViewController::calculatePickerValues() {
    if (isUnitCm_) {
        // Fractions are dropped: 175.26 cm gives 175 - 120 = row 55. Without a height, row 60
        // shows 180.
        rows_[0] = heightInCm_ <= 0 ? kDefaultCmRow : int(heightInCm_) - kMinCm;
        rows_[1] = 0;
        return;
    }
    // Without a height to convert (the record's, or none picked yet) the wheels show 5'10".
    if (userModel()->height() < float(kMinCm) || heightInCm_ <= 0) {
        rows_[0] = kDefaultFeetRow;
        rows_[1] = kDefaultInchRow;
        return;
    }
    // 182 cm is 5.97 feet, so feet is 5 and the remaining 11.65 inches round to 12; the carry
    // below turns this into 6'0", rows 2 and 0. Without it the inch row would be 12, one past the
    // last. The carry also helps when a float lands just under a whole foot.
    int feet = int(std::floor(heightInCm_ * kFeetPerCm));
    int inches = int(std::lround(heightInCm_ * kInchesPerCm - float(feet) * 12));
    // Twelve inches after rounding are the next foot.
    if (inches >= 12) feet += 1, inches -= 12;
    rows_[0] = feet - kMinFeet;
    rows_[1] = inches;
}

void KVRegisterHeightViewController::reloadPicker() {
    heightPicker_->reloadAllComponents();
    heightPicker_->selectRowInComponent(rows_[0], 0);
    // In centimetres component 1 is the unit wheel, and selecting a value row there would turn the
    // unit.
    if (!isUnitCm_) heightPicker_->selectRowInComponent(rows_[1], 1);
    // By the time the posted task runs, the screen may be gone or the unit changed, hence the weak
    // pointer and the unit read inside the task.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    platform::MainLoop::main().post([weak] {
        auto self = std::static_pointer_cast<KVRegisterHeightViewController>(weak.lock());
        if (!self) return;
        self->heightPicker_->selectRowInComponent(self->isUnitCm_ ? 0 : 1, self->unitComponent());
    });
}

int KVRegisterHeightViewController::numberOfComponentsInPickerView(ui::PickerView&) { return isUnitCm_ ? 2 : 3; }

int KVRegisterHeightViewController::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
    if (component == unitComponent()) return 2;
    if (isUnitCm_) return kCmRows;
    return component == 0 ? kFeetRows : 12;
}

float KVRegisterHeightViewController::pickerViewWidthForComponent(ui::PickerView&, int component) {
    return isUnitCm_ && component == 0 ? 100 : 60;
}

float KVRegisterHeightViewController::pickerViewRowHeightForComponent(ui::PickerView&, int) { return 40; }

std::string KVRegisterHeightViewController::pickerViewTitleForRowForComponent(ui::PickerView&, int row, int component) {
    if (component == unitComponent())
        return row == 0 ? KVLocalizedString("cm", "unit cm (centimeter)") : KVLocalizedString("ft", "unit ft (feet)");
    if (isUnitCm_) return std::to_string(row + kMinCm);
    if (component == 0) return std::to_string(row + kMinFeet) + "'";
    return std::to_string(row) + "\"";
}

void KVRegisterHeightViewController::pickerViewDidSelectRowInComponent(ui::PickerView& pv, int row, int component) {
    if (component == unitComponent()) {
        // From here on unitComponent() gives the new index, and the number of wheels goes from 3
        // to 2 or back, so the reload must come before the rows are selected.
        isUnitCm_ = row == 0;
        calculatePickerValues();
        pv.reloadAllComponents();
        pv.selectRowInComponent(rows_[0], 0);
        if (!isUnitCm_) pv.selectRowInComponent(rows_[1], 1);
        pv.selectRowInComponent(isUnitCm_ ? 0 : 1, unitComponent());
    }
    // Reached after a unit change too, so the height takes on what the wheels show: 175.26 cm
    // switched to centimetres becomes 175. Feet row 1 and inch row 9 give 5 * 30.48 + 9 * 2.54 =
    // 175.26.
    if (isUnitCm_)
        heightInCm_ = float(pv.selectedRowInComponent(0) + kMinCm);
    else
        heightInCm_ = float(pv.selectedRowInComponent(0) + kMinFeet) * kCmPerFoot + float(pv.selectedRowInComponent(1)) * kCmPerInch;
}

bool KVRegisterHeightViewController::canGoNext() {
    userModel()->setHeight(heightInCm_ < 0 ? kDefaultHeightCm : heightInCm_);
    return true;
}
