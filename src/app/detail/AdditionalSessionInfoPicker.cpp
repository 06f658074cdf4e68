/*
 * Translates between picker rows and values, in both directions. A starting value is turned into
 * selected rows and reported, and a turned wheel is read back into a value; both go to the
 * delegate through report. The delegate must therefore be set before the starting value is
 * selected, or that first report is lost.
 */
#include "app/detail/AdditionalSessionInfoPicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"

void AdditionalSessionInfoPicker::report(float value) {
    // The delegate is held weakly, so after its owner has gone or has been detached the value is
    // dropped.
    if (auto d = delegate_.lock()) d->pickerSelectedValue(*this, value);
}

std::shared_ptr<WholeValuePickerDataSource> WholeValuePickerDataSource::wrap(std::shared_ptr<KVValuePickerDataSource> list) {
    auto picker = std::make_shared<WholeValuePickerDataSource>(list);
    // The list reports to the wrapper, which passes the value on. This can't happen in the
    // constructor, because a shared pointer to the wrapper exists only once it has been made.
    list->setDelegate(std::static_pointer_cast<KVValuePickerDelegate>(picker));
    return picker;
}

std::shared_ptr<WholeValuePickerDataSource> WholeValuePickerDataSource::heartRate(int defaultBpm) {
    auto list = std::make_shared<HeartBeatPickerDataSource>();
    list->setDefaultHeartRate(defaultBpm);
    return wrap(list);
}

std::shared_ptr<WholeValuePickerDataSource> WholeValuePickerDataSource::cadence(int defaultRpm) {
    auto list = std::make_shared<CadencePickerDataSource>();
    list->setDefaultCadence(defaultRpm);
    return wrap(list);
}

void CelsiusTemperaturePickerDataSource::updatePickerViewWithDefaultValue(ui::PickerView& pv) {
    const float v = defaultTempInC_;
    const float magnitude = std::fabs(v);
    const int whole = int(magnitude);
    // The whole part is removed with the sign of the value: -3.7 has whole 3, leaves -0.7 and
    // gives 7 tenths.
    const int tenths = int(std::lround(std::fabs(v - (v < 0 ? -whole : whole)) * 10));
    pv.selectRowInComponent(v >= 0 ? 1 : 0, 0, false);
    pv.selectRowInComponent(std::min(whole, 59), 1, false);
    // A remainder such as 0.96 rounds to ten tenths, which has no row, so row 9 is taken.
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
    // One wheel has moved, but the value needs all three, so the arguments are ignored and the
    // rows read afresh: 0, 12 and 5 give -12.5.
    const float sign = pv.selectedRowInComponent(0) == 0 ? -1.0f : 1.0f;
    report(sign * (float(pv.selectedRowInComponent(1)) + float(pv.selectedRowInComponent(2)) / 10.0f));
}

void FahrenheitTemperaturePickerDataSource::updatePickerViewWithDefaultValue(ui::PickerView& pv) {
    const int f = int(std::lround(KVUnitConverter::temperatureCtoF(defaultTempInC_)));
    // Row 0 is -22, so 15 °C becomes 59 °F and selects row 81.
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
