/*
 * Gives the editor one interface to quite different pickers: it sets itself as delegate, hands the
 * picker to the view and receives plain floats. The heart rate and cadence pickers wrap a value
 * list from the sensor settings and pass its calls and reports through, while the two temperature
 * pickers work out their rows themselves. A picker keeps no chosen value; it only reports it, and
 * the delegate has to store it.
 */
#pragma once
// The value pickers of the additional-information editor: a base that serves a picker view and
// reports the chosen value to its delegate, and four data sources (heart rate, cadence, and the
// temperature in Celsius or Fahrenheit). Every temperature travels in degrees Celsius.
#include <memory>
#include <string>

#include "app/sensorsettings/KVValuePickerDataSource.h"
#include "ui/PickerView.h"

class AdditionalSessionInfoPicker;

class AdditionalSessionInfoPickerDelegate {
public:
    virtual ~AdditionalSessionInfoPickerDelegate() = default;
    // Called for the starting value as well as for a choice by the user, so a receiver can't take
    // a call as proof that a wheel was turned.
    virtual void pickerSelectedValue(AdditionalSessionInfoPicker& picker, float value) = 0;
};

// The defaults describe an empty picker with no components; a derived class has to override the
// counts before a view shows anything.
class AdditionalSessionInfoPicker : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    // An empty pointer detaches the picker. The reference is weak so that an owner holding its
    // picker is not kept alive by it in turn.
    void setDelegate(std::weak_ptr<AdditionalSessionInfoPickerDelegate> d) { delegate_ = std::move(d); }
    // Selects the starting value and reports it at once.
    virtual void updatePickerViewWithDefaultValue(ui::PickerView& pv) { (void)pv; }
    virtual std::string stringForValue(float value) const { (void)value; return {}; }

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 0; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return 0; }
    float pickerViewRowHeightForComponent(ui::PickerView&, int) override { return 40; }

protected:
    // Derived classes send their values through here, because the delegate itself is private to
    // the base.
    void report(float value);

private:
    std::weak_ptr<AdditionalSessionInfoPickerDelegate> delegate_;
};

// Heart rates and cadences: the sensor settings' value list, reporting to this editor's delegate.
class WholeValuePickerDataSource : public AdditionalSessionInfoPicker, public KVValuePickerDelegate {
public:
    static std::shared_ptr<WholeValuePickerDataSource> heartRate(int defaultBpm);
    static std::shared_ptr<WholeValuePickerDataSource> cadence(int defaultRpm);
    // Only stores the list. The list's reports are connected in wrap, so use heartRate or cadence:
    // a wrapper made directly would show the rows but never hear of a choice. It is public because
    // make_shared has to reach it.
    explicit WholeValuePickerDataSource(std::shared_ptr<KVValuePickerDataSource> list) : list_(std::move(list)) {}

    const KVValuePickerDataSource& list() const { return *list_; }
    int defaultValue() const { return list_->defaultValue(); }
    // What the list reports while it selects its start comes back through pickerSelectedValue
    // below.
    void updatePickerViewWithDefaultValue(ui::PickerView& pv) override { list_->updatePickerViewWithDefaultValue(pv); }
    std::string stringForValue(float value) const override { return list_->stringForValue(value); }
    int numberOfComponentsInPickerView(ui::PickerView& pv) override { return list_->numberOfComponentsInPickerView(pv); }
    int pickerViewNumberOfRowsInComponent(ui::PickerView& pv, int c) override { return list_->pickerViewNumberOfRowsInComponent(pv, c); }
    float pickerViewWidthForComponent(ui::PickerView& pv, int c) override { return list_->pickerViewWidthForComponent(pv, c); }
    std::string pickerViewTitleForRowForComponent(ui::PickerView& pv, int row, int c) override {
        return list_->pickerViewTitleForRowForComponent(pv, row, c);
    }
    void pickerViewDidSelectRowInComponent(ui::PickerView& pv, int row, int c) override {
        list_->pickerViewDidSelectRowInComponent(pv, row, c);
    }
    // The list's report arrives here and leaves with this wrapper as the sender, so the editor's
    // delegate never meets the sensor settings' type.
    void pickerSelectedValue(KVValuePickerDataSource&, float value) override { report(value); }

private:
    static std::shared_ptr<WholeValuePickerDataSource> wrap(std::shared_ptr<KVValuePickerDataSource> list);
    std::shared_ptr<KVValuePickerDataSource> list_;
};

// Sign, whole degrees 0 to 59 and tenths.
class CelsiusTemperaturePickerDataSource : public AdditionalSessionInfoPicker {
public:
    explicit CelsiusTemperaturePickerDataSource(float tempInC) : defaultTempInC_(tempInC) {}
    void updatePickerViewWithDefaultValue(ui::PickerView& pv) override;
    std::string stringForValue(float value) const override;  // "%.1f °C"
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 3; }
    // Two signs, 60 whole degrees and 10 tenths, which covers -59.9 to +59.9.
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    float pickerViewWidthForComponent(ui::PickerView&, int component) override { return component == 0 ? 40 : 60; }
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int component) override;
    void pickerViewDidSelectRowInComponent(ui::PickerView& pv, int row, int component) override;

private:
    // The starting value only; a choice by the user does not change it.
    float defaultTempInC_;
};

// Whole degrees from -22 to 139 °F, reported as their Celsius equivalent.
class FahrenheitTemperaturePickerDataSource : public AdditionalSessionInfoPicker {
public:
    // The row count of 162 and the clamp to row 161 in updatePickerViewWithDefaultValue are
    // written as numbers of their own, so another range means changing all three.
    static constexpr int kLowestF = -22;
    explicit FahrenheitTemperaturePickerDataSource(float tempInC) : defaultTempInC_(tempInC) {}
    void updatePickerViewWithDefaultValue(ui::PickerView& pv) override;
    std::string stringForValue(float value) const override;  // "%d °F"
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    // Both ends count: 139 - (-22) + 1 = 162.
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return 162; }
    float pickerViewWidthForComponent(ui::PickerView&, int) override { return 160; }
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override;
    void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) override;

private:
    // In degrees Celsius although the rows are Fahrenheit; it is converted when the rows are
    // selected.
    float defaultTempInC_;
};
