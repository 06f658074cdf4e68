#pragma once
// A one-column list of whole values from minValue up to maxValue - 1 for a picker, each shown
// with its unit ("%d bpm"); the chosen value goes to the delegate. Heart rates and cadences are
// its two kinds. Main thread only.
#include <memory>
#include <string>

#include "ui/PickerView.h"

class KVValuePickerDataSource;

class KVValuePickerDelegate {
public:
    virtual ~KVValuePickerDelegate() = default;
    virtual void pickerSelectedValue(KVValuePickerDataSource& picker, float value) = 0;
};

class KVValuePickerDataSource : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    static constexpr float kRowHeight = 40;
    static constexpr float kColumnWidth = 160;

    KVValuePickerDataSource(int minValue, int maxValue, std::string unitKey, std::string unitComment);

    int minValue() const { return minValue_; }
    void setMinValue(int v) { minValue_ = v; }
    int maxValue() const { return maxValue_; }
    void setMaxValue(int v) { maxValue_ = v; }
    int defaultValue() const { return defaultValue_; }
    void setDefaultValue(int v) { defaultValue_ = v; }
    void setDelegate(std::weak_ptr<KVValuePickerDelegate> d) { delegate_ = std::move(d); }

    // Selects the default's row without animation and reports the default at once.
    void updatePickerViewWithDefaultValue(ui::PickerView& picker);
    std::string stringForValue(float value) const;

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override;
    float pickerViewWidthForComponent(ui::PickerView&, int) override { return kColumnWidth; }
    float pickerViewRowHeightForComponent(ui::PickerView&, int) override { return kRowHeight; }
    std::string pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override;
    void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) override;

private:
    void report(float value);

    int minValue_, maxValue_;
    int defaultValue_ = 0;
    std::string unitKey_, unitComment_;
    std::weak_ptr<KVValuePickerDelegate> delegate_;
};

class HeartBeatPickerDataSource : public KVValuePickerDataSource {
public:
    HeartBeatPickerDataSource() : KVValuePickerDataSource(0, 250, "bpm", "unit bpm (beats per minute)") {}
    void setDefaultHeartRate(int v) { setDefaultValue(v); }
};

class CadencePickerDataSource : public KVValuePickerDataSource {
public:
    CadencePickerDataSource() : KVValuePickerDataSource(0, 150, "rpm", "unit rpm") {}
    void setDefaultCadence(int v) { setDefaultValue(v); }
};
