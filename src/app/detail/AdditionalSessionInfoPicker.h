#pragma once
// The value pickers of the additional-information editor: a base that serves a picker view and
// reports the chosen value to its delegate, and four data sources (heart rate, cadence, and the
// temperature in Celsius or Fahrenheit). Every temperature travels in degrees Celsius.
#include <memory>
#include <string>

#include "ui/PickerView.h"

class AdditionalSessionInfoPicker;

class AdditionalSessionInfoPickerDelegate {
public:
    virtual ~AdditionalSessionInfoPickerDelegate() = default;
    virtual void pickerSelectedValue(AdditionalSessionInfoPicker& picker, float value) = 0;
};

class AdditionalSessionInfoPicker : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    void setDelegate(std::weak_ptr<AdditionalSessionInfoPickerDelegate> d) { delegate_ = std::move(d); }
    // Selects the starting value and reports it at once.
    virtual void updatePickerViewWithDefaultValue(ui::PickerView& pv) { (void)pv; }
    virtual std::string stringForValue(float value) const { (void)value; return {}; }

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 0; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return 0; }
    float pickerViewRowHeightForComponent(ui::PickerView&, int) override { return 40; }

protected:
    void report(float value);

private:
    std::weak_ptr<AdditionalSessionInfoPickerDelegate> delegate_;
};

// Whole values from minValue up to (not including) maxValue with a unit.
class WholeValuePickerDataSource : public AdditionalSessionInfoPicker {
public:
    int minValue() const { return minValue_; }
    void setMinValue(int v) { minValue_ = v; }
    int maxValue() const { return maxValue_; }
    void setMaxValue(int v) { maxValue_ = v; }
    int defaultValue() const { return default_; }

    void updatePickerViewWithDefaultValue(ui::PickerView& pv) override;
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return maxValue_ - minValue_; }
    float pickerViewWidthForComponent(ui::PickerView&, int) override { return 160; }
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override { return stringForValue(float(minValue_ + row)); }
    void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) override { report(float(minValue_ + row)); }

protected:
    WholeValuePickerDataSource(int minValue, int maxValue) : minValue_(minValue), maxValue_(maxValue) {}
    int minValue_, maxValue_, default_ = 0;
};

// Their own namespace: the sensor settings carry pickers of the same names.
namespace sessioninfo {

class HeartBeatPickerDataSource : public WholeValuePickerDataSource {
public:
    HeartBeatPickerDataSource() : WholeValuePickerDataSource(0, 250) {}
    void setDefaultHeartRate(int bpm) { default_ = bpm; }
    std::string stringForValue(float value) const override;  // "%d bpm"
};

class CadencePickerDataSource : public WholeValuePickerDataSource {
public:
    CadencePickerDataSource() : WholeValuePickerDataSource(0, 150) {}
    void setDefaultCadence(int rpm) { default_ = rpm; }
    std::string stringForValue(float value) const override;  // "%d rpm"
};

}  // namespace sessioninfo

// Sign, whole degrees 0 to 59 and tenths.
class CelsiusTemperaturePickerDataSource : public AdditionalSessionInfoPicker {
public:
    explicit CelsiusTemperaturePickerDataSource(float tempInC) : defaultTempInC_(tempInC) {}
    void updatePickerViewWithDefaultValue(ui::PickerView& pv) override;
    std::string stringForValue(float value) const override;  // "%.1f °C"
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 3; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    float pickerViewWidthForComponent(ui::PickerView&, int component) override { return component == 0 ? 40 : 60; }
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int component) override;
    void pickerViewDidSelectRowInComponent(ui::PickerView& pv, int row, int component) override;

private:
    float defaultTempInC_;
};

// Whole degrees from -22 to 139 °F, reported as their Celsius equivalent.
class FahrenheitTemperaturePickerDataSource : public AdditionalSessionInfoPicker {
public:
    static constexpr int kLowestF = -22;
    explicit FahrenheitTemperaturePickerDataSource(float tempInC) : defaultTempInC_(tempInC) {}
    void updatePickerViewWithDefaultValue(ui::PickerView& pv) override;
    std::string stringForValue(float value) const override;  // "%d °F"
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return 162; }
    float pickerViewWidthForComponent(ui::PickerView&, int) override { return 160; }
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override;
    void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) override;

private:
    float defaultTempInC_;
};
