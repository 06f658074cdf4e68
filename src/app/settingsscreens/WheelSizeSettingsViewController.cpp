/*
 * Shows the stored wheel circumference on a button and lets the rider replace it with a sliding
 * picker. loadView builds the views, then viewDidLoad connects the picker to this object and fills
 * in the texts. Either button calls showPicker, which reads the settings afresh, selects the
 * matching row and slides the panel up. Done calls hidePicker, which stores the selected row and
 * slides the panel down. The settings hold metres while the rows count whole millimetres from
 * 1500, so values are converted in both directions.
 */
#include "app/settingsscreens/WheelSizeSettingsViewController.h"

#include <algorithm>

#include "app/elements/StorageAlerts.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/SettingChange.h"
#include "app/tools/Tools.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/formatter/KVLocalizedText.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/Window.h"

namespace {
const ui::Color kWheelTint = ui::Color::rgb255(65, 46, 34);

// Falls back to 2.1 m while there is no framework or no settings object, so callers have a number
// to show.
float storedCircumference() {
    auto framework = KVFramework::sharedKVFramework();
    auto settings = framework ? framework->settings() : nullptr;
    return settings ? settings->wheelCircumferenceInMeter() : 2.1f;
}

// Millimetres of a circumference in metres, as the rider sees them (2.1 m is 2100 mm).
int millimetres(float metres) { return int(float(metres * 1000.0f)); }
}  // namespace

std::string WheelSizeSettingsViewController::titleForRow(int row) {
    return std::to_string(row + kFirstMillimetres) + " mm";
}

// Row 0 stands for 1500 mm, so 2.1 m gives 2100 - 1500 = row 600. 1.2 m would give -300 and
// becomes row 0; 3.2 m would give 1700 and becomes the last row, 1499.
int WheelSizeSettingsViewController::rowForCircumference(float metres) {
    // A circumference outside the picker's range selects its nearest end.
    return std::clamp(millimetres(metres) - kFirstMillimetres, 0, kRows - 1);
}

void WheelSizeSettingsViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    root->setBackgroundColor(kWheelTint);
    auto panel = std::make_shared<ui::View>(ui::Rect{10, 12, 300, 200});
    panel->setBackgroundColor(ui::Color::white());
    panel->setCornerRadius(5);
    root->addSubview(panel);
    wheelSizeButton_ = ui::Button::make(ui::Button::Type::RoundedRect, {20, 16, 260, 50});
    wheelSizeButton_->titleLabel().setFont(ui::Font::bold(24));
    // Captures plain this: the controller owns the button, and a shared pointer here would form a
    // cycle.
    wheelSizeButton_->addTarget([this](ui::Control&) { showPicker(); }, ui::TouchUpInside);
    panel->addSubview(wheelSizeButton_);
    chooseButton_ = ui::Button::make(ui::Button::Type::RoundedRect, {20, 76, 260, 36});
    chooseButton_->addTarget([this](ui::Control&) { showPicker(); }, ui::TouchUpInside);
    panel->addSubview(chooseButton_);
    hintLabel_ = std::make_shared<ui::Label>(ui::Rect{14, 118, 272, 76});
    hintLabel_->setNumberOfLines(0);
    hintLabel_->setFont(ui::Font::system(13));
    hintLabel_->setTextColor(ui::Color(0.3f, 0.3f, 0.3f, 1));
    hintLabel_->setBackgroundColor(std::nullopt);
    panel->addSubview(hintLabel_);

    // The picker's panel is not added to root; showPicker puts it in the window. Its 260 points
    // are a 44 point toolbar with the 216 point wheel right below.
    pickerContentView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 44 + 216});
    pickerContentView_->setBackgroundColor(ui::Color::white());
    pickerToolbar_ = std::make_shared<ui::Toolbar>(ui::Rect{0, 0, 320, 44});
    pickerToolbar_->setItems({ui::BarButtonItem::flexibleSpace(),
                              std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Done,
                                                                  [this](ui::BarButtonItem&) { hidePicker(); })});
    pickerContentView_->addSubview(pickerToolbar_);
    pickerView_ = std::make_shared<ui::PickerView>(ui::Rect{0, 44, 320, 216});
    pickerContentView_->addSubview(pickerView_);
    pickerContentView_->setHidden(true);
    setView(root);
}

void WheelSizeSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Needs a shared pointer that already owns the controller, so this cannot move to the
    // constructor.
    auto self = std::static_pointer_cast<WheelSizeSettingsViewController>(ui::ViewController::shared_from_this());
    pickerView_->setDataSource(std::static_pointer_cast<ui::PickerViewDataSource>(self));
    pickerView_->setDelegate(std::static_pointer_cast<ui::PickerViewDelegate>(self));
    // The title is not clamped: a stored 1.2 m reads 1200 mm here although the picker opens at
    // 1500 mm.
    wheelSizeButton_->setTitle(std::to_string(millimetres(storedCircumference())) + " mm");
    pickerToolbar_->setTintColor(kWheelTint);
    localizeUI();
}

// Needs the views from loadView. The size on the upper button is left alone, as it comes from the
// settings.
void WheelSizeSettingsViewController::localizeUI() {
    const char* hint = "Hint: you can get the exact wheel size by positioning your valve at the lowest point, turning "
                       "the wheel around once and measuring the distance.";
    hintLabel_->setText(KVLocalizedString(hint, hint));
    chooseButton_->setTitle(KVLocalizedString("Choose from list", "Choose from list"));
    setTitle(KVLocalizedString("Wheel Size", "Wheel Size"));
}

// Leaving the screen bypasses hidePicker, so a row that was not confirmed with Done is not stored.
void WheelSizeSettingsViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // The panel lives in the window, over the tab bar's edge; it goes with the screen.
    pickerContentView_->removeFromSuperview();
    pickerContentView_->setHidden(true);
}

// In window coordinates: the panel rests on the tab bar, or on the screen's bottom when modal.
float WheelSizeSettingsViewController::restingY() const {
    // The panel's top edge when it is down: on a screen 480 points high, 431 above a tab bar or
    // 480 when modal.
    return Tools::screenHeight() - (modal_ ? 0 : kTabBarAllowance);
}

void WheelSizeSettingsViewController::showPicker() {
    if (auto* window = view()->window(); window && pickerContentView_->superview() != window)
        window->addSubview(pickerContentView_);
    const ui::Rect f = pickerContentView_->frame();
    pickerContentView_->setFrame({f.x(), restingY(), f.width(), f.height()});
    pickerContentView_->setHidden(false);
    // Selected before the slide and without animation, so the wheel already stands at the stored
    // size as it comes up.
    pickerView_->selectRowInComponent(rowForCircumference(storedCircumference()), 0, false);
    auto panel = pickerContentView_;
    ui::AnimationOptions ease;
    ease.curve = ui::AnimationCurve::EaseIn;
    // From 431 the 260 point panel rises to 171. The closure below holds the panel, not the
    // controller, which may be gone before the slide ends.
    const float up = restingY() - f.height();
    ui::Animation::animate(kSlideSeconds, 0, ease, [panel, up] {
        const ui::Rect r = panel->frame();
        panel->setFrame({r.x(), up, r.width(), r.height()});
    });
}

void WheelSizeSettingsViewController::hidePicker() {
    const int row = pickerView_->selectedRowInComponent(0);
    // With no row selected nothing is stored and the panel stays up.
    if (row < 0) return;
    // The button shows the size the settings keep: the old one when the new could not be saved.
    const std::string why = changeSettings(
        this, platform::Dictionary{{"wheelCircumferenceInMeter", float(row + kFirstMillimetres) / 1000.0f}});
    // An empty answer means the change was stored; row 600 went out as 2100 / 1000 = 2.1 m.
    if (why.empty()) {
        wheelSizeButton_->setTitle(titleForRow(row));
    } else {
        wheelSizeButton_->setTitle(std::to_string(millimetres(storedCircumference())) + " mm");
        makeSettingNotSavedAlert(why)->show();
    }
    auto panel = pickerContentView_;
    ui::AnimationOptions ease;
    ease.curve = ui::AnimationCurve::EaseIn;
    const float down = restingY();
    ui::Animation::animate(
        kSlideSeconds, 0, ease,
        [panel, down] {
            const ui::Rect r = panel->frame();
            panel->setFrame({r.x(), down, r.width(), r.height()});
        },
        // Resting on the tab bar's top edge, the panel (in the window, above the tab bar) would
        // cover the tab bar: it goes once it is down, unless the picker opened again meanwhile.
        [panel, down](bool) {
            if (panel->frame().y() >= down) panel->setHidden(true);
        });
}
