#include "app/sensorsettings/KVValuePickerDataSource.h"

#include <algorithm>

#include "framework/formatter/KVLocalizedText.h"

KVValuePickerDataSource::KVValuePickerDataSource(int minValue, int maxValue, std::string unitKey, std::string unitComment)
    : minValue_(minValue), maxValue_(maxValue), unitKey_(std::move(unitKey)), unitComment_(std::move(unitComment)) {}

int KVValuePickerDataSource::pickerViewNumberOfRowsInComponent(ui::PickerView&, int) {
    return std::max(0, maxValue_ - minValue_);
}

std::string KVValuePickerDataSource::stringForValue(float value) const {
    return std::to_string(static_cast<int>(value)) + " " + KVLocalizedString(unitKey_, unitComment_);
}

std::string KVValuePickerDataSource::pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) {
    return stringForValue(static_cast<float>(minValue_ + row));
}

void KVValuePickerDataSource::pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) {
    report(static_cast<float>(minValue_ + row));
}

void KVValuePickerDataSource::updatePickerViewWithDefaultValue(ui::PickerView& picker) {
    // A default without a row keeps its value; the picker shows its nearest end.
    picker.selectRowInComponent(std::clamp(defaultValue_ - minValue_, 0, std::max(0, maxValue_ - minValue_ - 1)), 0, false);
    report(static_cast<float>(defaultValue_));
}

void KVValuePickerDataSource::report(float value) {
    if (auto d = delegate_.lock()) d->pickerSelectedValue(*this, value);
}
