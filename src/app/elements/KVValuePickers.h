#pragma once
// Lets a form enter values with wheels instead of the keyboard: a date and time, a distance
// with one decimal, a duration in hours, minutes and seconds, and plain text fields. A panel
// with a toolbar (Previous, Next, Done) and the right wheel slides up from the bottom of a host
// view; the form's content is moved out of its way through the delegate, which also hears
// every new value.
#include <memory>
#include <optional>
#include <vector>

#include "platform/Value.h"
#include "ui/DatePicker.h"
#include "ui/PickerView.h"
#include "ui/TextField.h"
#include "ui/Toolbar.h"

class KVValuePickers;

class KVValuePickersDelegate {
public:
    virtual ~KVValuePickersDelegate() = default;
    // Move the form's content up by offset (0: back in place).
    virtual void labelPickersMoveContentToOffset(KVValuePickers& pickers, float offset) = 0;
    virtual float currentContentOffset() = 0;
    // A date (type 0), a number (types 1 and 2) or a text (type 3) was entered for the view.
    virtual void labelPickersValueForLabelChangedTo(KVValuePickers& pickers, ui::View& valueView,
                                                    const platform::Value& value) = 0;
};

class KVValuePickers : public ui::PickerViewDataSource,
                       public ui::PickerViewDelegate,
                       public ui::TextFieldDelegate,
                       public std::enable_shared_from_this<KVValuePickers> {
public:
    enum PickerType { DateTime = 0, Distance = 1, Duration = 2, Keyboard = 3 };
    static constexpr float kToolbarHeight = 44, kPickerHeight = 216, kPanelWidth = 320;
    static constexpr float kPanelHeight = kToolbarHeight + kPickerHeight;
    static constexpr float kMargin = 10;
    static constexpr float kRowHeight = 40;

    KVValuePickers() = default;

    void setDelegate(std::weak_ptr<KVValuePickersDelegate> d) { delegate_ = std::move(d); }
    void setPickerContainerView(std::shared_ptr<ui::View> host) { pickerContainerView_ = std::move(host); }
    const std::shared_ptr<ui::View>& pickerContainerView() const { return pickerContainerView_; }
    const std::vector<std::shared_ptr<ui::View>>& valueViews() const { return valueViews_; }
    void setValueViews(std::vector<std::shared_ptr<ui::View>> views);
    const std::vector<int>& valueTypes() const { return valueTypes_; }
    void setValueTypes(std::vector<int> types) { valueTypes_ = std::move(types); }
    const std::optional<platform::Date>& defaultDate() const { return defaultDate_; }
    void setDefaultDate(std::optional<platform::Date> d) { defaultDate_ = d; }

    void showPickerOfTypeForValueView(int type, const std::shared_ptr<ui::View>& valueView);
    void doneButtonPressed();
    void navButtonPressed(int tag);  // 0 Previous, 1 Next
    void dateTimePickerValueChanged();
    // How far the content must move up so that the view ends 10 points above the panel.
    float contentOffsetForValueView(ui::View& valueView) const;

    // Built on first use.
    const std::shared_ptr<ui::DatePicker>& dateTimePicker();
    const std::shared_ptr<ui::PickerView>& distancePicker();
    const std::shared_ptr<ui::PickerView>& durationPicker();
    const std::shared_ptr<ui::View>& container();
    const std::shared_ptr<ui::Toolbar>& toolbar();

    const std::shared_ptr<ui::View>& currentPicker() const { return currentPicker_; }
    const std::shared_ptr<ui::View>& currentValueView() const { return currentValueView_; }
    ui::Rect containerFrameVisible() const { return containerFrameVisible_; }
    ui::Rect containerFrameHidden() const { return containerFrameHidden_; }

    // Wheels.
    int numberOfComponentsInPickerView(ui::PickerView& picker) override;
    int pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int component) override;
    float pickerViewWidthForComponent(ui::PickerView& picker, int component) override;
    float pickerViewRowHeightForComponent(ui::PickerView& picker, int component) override;
    std::string pickerViewTitleForRowForComponent(ui::PickerView& picker, int row, int component) override;
    void pickerViewDidSelectRowInComponent(ui::PickerView& picker, int row, int component) override;

    // Text fields among the value views.
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    void oldPickerDidHide();
    void newValuesWereSet();
    void animatePanel(const ui::Rect& to, double seconds, const std::string& name, std::function<void()> then);
    std::shared_ptr<ui::View> sharedValueView(ui::View* view) const;

    std::shared_ptr<ui::View> currentPicker_, nextPicker_;
    std::shared_ptr<ui::DatePicker> dateTimePicker_;
    std::shared_ptr<ui::PickerView> distancePicker_, durationPicker_;
    std::optional<platform::Date> defaultDate_;
    std::vector<std::shared_ptr<ui::View>> valueViews_;
    std::vector<int> valueTypes_;
    std::shared_ptr<ui::View> currentValueView_;
    std::shared_ptr<ui::View> pickerContainerView_;
    ui::Rect containerFrameVisible_, containerFrameHidden_;
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<ui::Toolbar> toolbar_;
    std::weak_ptr<KVValuePickersDelegate> delegate_;
};
