/*
 * Runs one sliding panel that serves a form's value views in turn. Showing a picker takes two
 * steps: showPickerOfTypeForValueView notes the view, has the delegate move the content and sends
 * the panel down; when that slide ends, oldPickerDidHide swaps the wheel and sends the panel up. A
 * turned wheel reports to the delegate at once, a text field when doneButtonPressed runs. Both
 * number wheels use this object as data source and delegate and are told apart by address.
 * Callbacks hold it weakly, so a shared_ptr must own it before its views are built.
 */
#include "app/elements/KVValuePickers.h"

#include <algorithm>

#include "framework/formatter/KVLocalizedText.h"
#include "ui/Animation.h"
#include "ui/Application.h"

namespace {

// In the panel's own coordinates: y 44, right under the toolbar, 320 wide and 216 high.
const ui::Rect kPickerFrame(0, KVValuePickers::kToolbarHeight, KVValuePickers::kPanelWidth,
                            KVValuePickers::kPickerHeight);

}  // namespace

// valueTypes_ runs parallel to this list: navButtonPressed reads both with one index, so keep the
// two in step.
void KVValuePickers::setValueViews(std::vector<std::shared_ptr<ui::View>> views) {
    // Compares pointers, not what the views show: the same views in the same order change nothing.
    if (views == valueViews_) return;
    valueViews_ = std::move(views);
    newValuesWereSet();
}

void KVValuePickers::newValuesWereSet() {
    for (const auto& v : valueViews_)
        if (auto* field = dynamic_cast<ui::TextField*>(v.get())) field->setDelegate(weak_from_this());
}

const std::shared_ptr<ui::View>& KVValuePickers::container() {
    if (!container_) {
        // The frames are fixed when the panel is first made; a later change of the host's size
        // keeps them.
        const float h = pickerContainerView_ ? pickerContainerView_->bounds().height() : 0;
        // For a host 480 high the panel rests at y 480 - 216 - 44 = 220 and hides at y 480, just
        // below the bottom edge. Set the host before the first call, or the frames are worked out
        // from a height of 0.
        containerFrameVisible_ = {0, pickerContainerView_ ? h - kPickerHeight - kToolbarHeight : -kPanelHeight,
                                  kPanelWidth, kPanelHeight};
        containerFrameHidden_ = {0, h, kPanelWidth, kPanelHeight};
        container_ = std::make_shared<ui::View>(containerFrameHidden_);
        container_->addSubview(toolbar());
    }
    return container_;
}

const std::shared_ptr<ui::Toolbar>& KVValuePickers::toolbar() {
    if (!toolbar_) {
        toolbar_ = std::make_shared<ui::Toolbar>(ui::Rect(0, 0, kPanelWidth, kToolbarHeight));
        toolbar_->setBarStyle(ui::Toolbar::Style::BlackTranslucent);
        // The toolbar belongs to this object and keeps the button handlers; a shared pointer in
        // them would close a cycle, and neither would be freed.
        std::weak_ptr<KVValuePickers> self = weak_from_this();
        auto nav = [self](ui::BarButtonItem& item) {
            if (auto s = self.lock()) s->navButtonPressed(item.tag());
        };
        auto previous = std::make_shared<ui::BarButtonItem>(KVLocalizedString("Previous", "Previous"),
                                                            ui::BarButtonItem::Style::Bordered, nav);
        // navButtonPressed tells the two buttons apart by these tags alone.
        previous->setTag(0);
        auto next = std::make_shared<ui::BarButtonItem>(KVLocalizedString("Next", "Next"),
                                                        ui::BarButtonItem::Style::Bordered, nav);
        next->setTag(1);
        auto done = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Done, [self](ui::BarButtonItem&) {
            if (auto s = self.lock()) s->doneButtonPressed();
        });
        toolbar_->setItems({previous, next, ui::BarButtonItem::flexibleSpace(), done});
    }
    return toolbar_;
}

const std::shared_ptr<ui::DatePicker>& KVValuePickers::dateTimePicker() {
    if (!dateTimePicker_) {
        dateTimePicker_ = std::make_shared<ui::DatePicker>(kPickerFrame);
        std::weak_ptr<KVValuePickers> self = weak_from_this();
        dateTimePicker_->addTarget(
            [self](ui::Control&) {
                if (auto s = self.lock()) s->dateTimePickerValueChanged();
            },
            ui::ValueChanged);
    }
    return dateTimePicker_;
}

const std::shared_ptr<ui::PickerView>& KVValuePickers::distancePicker() {
    if (!distancePicker_) {
        distancePicker_ = std::make_shared<ui::PickerView>(kPickerFrame);
        distancePicker_->setShowsSelectionIndicator(true);
        // distancePicker_ is already assigned here, which matters: the data source methods compare
        // addresses with it and answer 0 for a picker they do not know.
        distancePicker_->setDataSource(weak_from_this());
        distancePicker_->setDelegate(weak_from_this());
    }
    return distancePicker_;
}

const std::shared_ptr<ui::PickerView>& KVValuePickers::durationPicker() {
    if (!durationPicker_) {
        durationPicker_ = std::make_shared<ui::PickerView>(kPickerFrame);
        durationPicker_->setShowsSelectionIndicator(true);
        durationPicker_->setDataSource(weak_from_this());
        durationPicker_->setDelegate(weak_from_this());
        // Fixed, untranslated labels, placed as if the widest title were "99".
        durationPicker_->setFixedLabel("h", 0, "99");
        durationPicker_->setFixedLabel("m", 1, "99");
        durationPicker_->setFixedLabel("s", 2, "99");
    }
    return durationPicker_;
}

float KVValuePickers::contentOffsetForValueView(ui::View& valueView) const {
    auto delegate = delegate_.lock();
    // Adding the current offset keeps moves from building on each other. A view that lies at 300
    // and was moved up by 120 is seen at 180; 180 + 120 gives 300 again, so the result is 120 once
    // more and not 0.
    const float current = delegate ? delegate->currentContentOffset() : 0;
    const float h = valueView.frame().height();
    float y = 0;
    // The frame's origin, lowered by the current offset, taken in the view's own coordinates:
    // the form's value views sit at the tops of their rows, so this is where they lie unmoved.
    const ui::Point origin = valueView.frame().origin;
    if (pickerContainerView_ && valueView.isDescendantOf(pickerContainerView_.get()))
        y = valueView.convertPointTo({origin.x, origin.y + current}, pickerContainerView_.get()).y;
    // The lowest top edge that clears the panel. With a host 480 high and a view 30 high it is 480
    // - 260 - 10 - 30 = 180: a view at 300 needs an offset of 120, one at 150 needs none.
    const float limit = pickerContainerView_ ? pickerContainerView_->bounds().height() - kPanelHeight - kMargin - h
                                             : -kPanelHeight - kMargin - h;
    return y > limit ? y - limit : 0;
}

void KVValuePickers::animatePanel(const ui::Rect& to, double seconds, const std::string& name,
                                  std::function<void()> then) {
    std::weak_ptr<ui::View> panel = container_;
    ui::Animation::beginAnimations(name);
    ui::Animation::setAnimationDuration(seconds);
    // The panel slides like a sheet: no touch meanwhile, or a second Done lands on the row under it.
    auto move = ui::Application::shared().beginMove();
    // The finished flag is ignored, so a slide cut short still goes on to the next step. The move
    // is ended before then is called, because oldPickerDidHide starts a slide with a move of its
    // own.
    ui::Animation::setAnimationDidStop([then, move](const std::string&, bool) {
        move->end();
        if (then) then();
    });
    if (auto p = panel.lock()) p->setFrame(to);
    ui::Animation::commitAnimations();
}

void KVValuePickers::showPickerOfTypeForValueView(int type, const std::shared_ptr<ui::View>& valueView) {
    if (!valueView) return;
    // Stays set after Done, until another view is shown; the wheels report their values for this
    // view.
    currentValueView_ = valueView;
    const auto& panel = container();
    if (pickerContainerView_ && panel->superview() != pickerContainerView_.get()) pickerContainerView_->addSubview(panel);
    if (auto d = delegate_.lock()) d->labelPickersMoveContentToOffset(*this, contentOffsetForValueView(*valueView));

    switch (type) {
    case DateTime:
        // Applied at each showing of the date wheel, over the date picked last. Without a default
        // date the wheel is left as it stands.
        if (defaultDate_) dateTimePicker()->setDate(defaultDate_->secondsSince1970);
        nextPicker_ = dateTimePicker();
        break;
    case Distance: nextPicker_ = distancePicker(); break;
    case Duration: nextPicker_ = durationPicker(); break;
    // Keyboard and any number not listed above get a blank view. Reading the frame builds the
    // duration wheel if it is not there yet.
    default:
        // Keeps the panel's place while the keyboard is up.
        nextPicker_ = std::make_shared<ui::View>(durationPicker()->frame());
        break;
    }
    std::weak_ptr<KVValuePickers> self = weak_from_this();
    // On the first showing the panel is already at this place; the slide is still needed, since
    // its end is what puts the wheel in.
    animatePanel(containerFrameHidden_, 0.25, "hideDatePicker", [self] {
        if (auto s = self.lock()) s->oldPickerDidHide();
    });
}

void KVValuePickers::oldPickerDidHide() {
    // Removal comes first because two distances in a row use the same wheel: added and then
    // removed, it would be missing from the panel.
    if (currentPicker_) currentPicker_->removeFromSuperview();
    if (nextPicker_) container()->addSubview(nextPicker_);
    if (auto* field = dynamic_cast<ui::TextField*>(currentValueView_.get())) field->becomeFirstResponder();
    animatePanel(containerFrameVisible_, 0.25, "showDatePicker", nullptr);
    currentPicker_ = nextPicker_;
}

void KVValuePickers::doneButtonPressed() {
    // A wheel has reported each turn already, so only a text field has something to hand over
    // here.
    if (auto* field = dynamic_cast<ui::TextField*>(currentValueView_.get())) {
        field->endEditing(true);
        if (auto d = delegate_.lock()) d->labelPickersValueForLabelChangedTo(*this, *field, platform::Value(field->text()));
    }
    if (container_) animatePanel(containerFrameHidden_, 0.2, "hideDatePicker", nullptr);
    if (auto d = delegate_.lock()) d->labelPickersMoveContentToOffset(*this, 0);
}

void KVValuePickers::navButtonPressed(int tag) {
    if (auto* field = dynamic_cast<ui::TextField*>(currentValueView_.get())) field->endEditing(true);
    const auto it = std::find(valueViews_.begin(), valueViews_.end(), currentValueView_);
    // -1 means there is nowhere to go, and the button then acts as Done. With three views, Next
    // leads from index 1 to 2 but closes the panel at 2, and Previous closes it at 0. A current
    // view that is not in the list closes it too.
    std::ptrdiff_t target = -1;
    if (it != valueViews_.end() && currentValueView_) {
        const std::ptrdiff_t i = it - valueViews_.begin();
        if (tag == 1 && i + 1 < static_cast<std::ptrdiff_t>(valueViews_.size())) target = i + 1;
        else if (tag == 0 && i > 0) target = i - 1;
    }
    if (target < 0 || target >= static_cast<std::ptrdiff_t>(valueTypes_.size())) {
        doneButtonPressed();
        return;
    }
    showPickerOfTypeForValueView(valueTypes_[static_cast<std::size_t>(target)],
                                 valueViews_[static_cast<std::size_t>(target)]);
}

void KVValuePickers::dateTimePickerValueChanged() {
    if (!currentValueView_ || !dateTimePicker_) return;
    if (auto d = delegate_.lock())
        d->labelPickersValueForLabelChangedTo(*this, *currentValueView_,
                                              platform::Value(platform::Date{dateTimePicker_->date()}));
}

int KVValuePickers::numberOfComponentsInPickerView(ui::PickerView& picker) {
    if (&picker == distancePicker_.get()) return 2;
    if (&picker == durationPicker_.get()) return 3;
    return 0;
}

int KVValuePickers::pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int component) {
    // Whole part 0 to 349 and tenths 0 to 9, so 349.9 at most. pickerViewDidSelectRowInComponent
    // computes with the row numbers themselves, so a change here changes the range of values.
    if (&picker == distancePicker_.get()) return component == 0 ? 350 : component == 1 ? 10 : 0;
    // At most 23 h 59 m 59 s, or 86399 seconds.
    if (&picker == durationPicker_.get()) return component == 0 ? 24 : (component == 1 || component == 2) ? 60 : 0;
    return 0;
}

float KVValuePickers::pickerViewWidthForComponent(ui::PickerView& picker, int component) {
    if (&picker == distancePicker_.get()) return component == 0 ? 80 : component == 1 ? 60 : 0;
    if (&picker == durationPicker_.get()) return component >= 0 && component <= 2 ? 70 : 0;
    return 0;
}

float KVValuePickers::pickerViewRowHeightForComponent(ui::PickerView&, int) { return kRowHeight; }

std::string KVValuePickers::pickerViewTitleForRowForComponent(ui::PickerView& picker, int row, int component) {
    // The row count is 0 for an unknown picker or component, so this one check covers those as
    // well.
    if (row < 0 || row >= pickerViewNumberOfRowsInComponent(picker, component)) return {};
    if (&picker == distancePicker_.get() && component == 1) return "." + std::to_string(row);
    return std::to_string(row);
}

void KVValuePickers::pickerViewDidSelectRowInComponent(ui::PickerView& picker, int, int) {
    auto d = delegate_.lock();
    if (!d || !currentValueView_) return;
    // Every component is read, not only the one that moved.
    if (&picker == distancePicker_.get()) {
        // Rows 12 and 5 give 12 + 0.1 * 5 = 12.5.
        const float value = static_cast<float>(picker.selectedRowInComponent(0)) +
                            0.1f * static_cast<float>(picker.selectedRowInComponent(1));
        d->labelPickersValueForLabelChangedTo(*this, *currentValueView_, platform::Value(value));
    } else if (&picker == durationPicker_.get()) {
        // Rows 1, 30 and 15 give 3600 + 1800 + 15 = 5415 seconds. A float holds whole numbers of
        // this size exactly.
        const float seconds = static_cast<float>(3600 * picker.selectedRowInComponent(0) +
                                                 60 * picker.selectedRowInComponent(1) +
                                                 picker.selectedRowInComponent(2));
        d->labelPickersValueForLabelChangedTo(*this, *currentValueView_, platform::Value(seconds));
    }
}

// Turns the bare view of a text field callback into the owning pointer that currentValueView_
// needs. Null gives null, which showPickerOfTypeForValueView ignores.
std::shared_ptr<ui::View> KVValuePickers::sharedValueView(ui::View* view) const {
    for (const auto& v : valueViews_)
        if (v.get() == view) return v;
    return view ? view->sharedFromThis() : nullptr;
}

void KVValuePickers::textFieldDidBeginEditing(ui::TextField& field) {
    field.setPlaceholder("");
    // The type is Keyboard whatever valueTypes_ holds for this field.
    showPickerOfTypeForValueView(Keyboard, sharedValueView(&field));
}

// Return on the keyboard does what the toolbar's Done does.
bool KVValuePickers::textFieldShouldReturn(ui::TextField& field) {
    field.endEditing(true);
    doneButtonPressed();
    return true;
}
