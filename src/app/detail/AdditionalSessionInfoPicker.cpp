#include "app/detail/AdditionalSessionInfoPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"

void AdditionalSessionInfoPicker::report(float value) {
    if (auto d = delegate_.lock()) d->pickerSelectedValue(*this, value);
}

void WholeValuePickerDataSource::updatePickerViewWithDefaultValue(ui::PickerView& pv) {
    // A starting value without a row keeps its value; the picker shows its nearest end.
    const int row = std::clamp(default_ - minValue_, 0, std::max(0, maxValue_ - minValue_ - 1));
    pv.selectRowInComponent(row, 0, false);
    report(float(default_));
}

std::string sessioninfo::HeartBeatPickerDataSource::stringForValue(float value) const {
    char text[48];
    std::snprintf(text, sizeof text, "%d %s", int(value), KVLocalizedStringWithComment("bpm", "unit bpm (beats per minute)").c_str());
    return text;
}

std::string sessioninfo::CadencePickerDataSource::stringForValue(float value) const {
    char text[48];
    std::snprintf(text, sizeof text, "%d %s", int(value),
                  KVLocalizedStringWithComment("rpm", "unit rpm (revolutions per minute)").c_str());
    return text;
}

void CelsiusTemperaturePickerDataSource::updatePickerViewWithDefaultValue(ui::PickerView& pv) {
    const float v = defaultTempInC_;
    const float magnitude = std::fabs(v);
    const int whole = int(magnitude);
    const int tenths = int(std::lround(std::fabs(v - (v < 0 ? -whole : whole)) * 10));
    pv.selectRowInComponent(v >= 0 ? 1 : 0, 0, false);
    pv.selectRowInComponent(std::min(whole, 59), 1, false);
    pv.selectRowInComponent(std::min(tenths, 9), 2, false);
    report(v);
}

std::string CelsiusTemperaturePickerDataSource::stringForValue(float value) const {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f \u00b0C", double(value));
    return text;
}

int CelsiusTemperaturePickerDataSource::pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) {
    return component == 0 ? 2 : component == 1 ? 60 : 10;
}

std::string CelsiusTemperaturePickerDataSource::pickerViewTitleForRowForComponent(ui::PickerView&, int row, int component) {
    if (component == 0) return row == 0 ? "-" : "+";
    char text[16];
    std::snprintf(text, sizeof text, component == 1 ? "%d" : ".%d", row);
    return text;
}

void CelsiusTemperaturePickerDataSource::pickerViewDidSelectRowInComponent(ui::PickerView& pv, int, int) {
    const float sign = pv.selectedRowInComponent(0) == 0 ? -1.0f : 1.0f;
    report(sign * (float(pv.selectedRowInComponent(1)) + float(pv.selectedRowInComponent(2)) / 10.0f));
}

void FahrenheitTemperaturePickerDataSource::updatePickerViewWithDefaultValue(ui::PickerView& pv) {
    const int f = int(std::lround(KVUnitConverter::temperatureCtoF(defaultTempInC_)));
    pv.selectRowInComponent(std::clamp(f - kLowestF, 0, 161), 0, false);
    report(KVUnitConverter::temperatureFtoC(float(f)));
}

std::string FahrenheitTemperaturePickerDataSource::stringForValue(float value) const {
    char text[32];
    std::snprintf(text, sizeof text, "%d \u00b0F", int(KVUnitConverter::temperatureCtoF(value)));
    return text;
}

std::string FahrenheitTemperaturePickerDataSource::pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) {
    return std::to_string(row + kLowestF);
}

void FahrenheitTemperaturePickerDataSource::pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) {
    report(KVUnitConverter::temperatureFtoC(float(row + kLowestF)));
}
