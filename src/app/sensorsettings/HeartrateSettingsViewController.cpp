/*
 * Builds a chooser screen with three tappable rows for ways to connect a pulse sensor and pushes
 * the matching settings screen. The shared sensor module's Wahoo listener decides three things:
 * whether the Bluetooth row is visible, how the ANT+ row is worded, and which kind of screen the
 * last two rows open. The views are created in loadView, then viewDidLoad hides, styles and labels
 * them, so neither it nor localizeUI may run before the views exist. A tap carries its row in the
 * button's tag, which ends up as the type of the next screen.
 */
#include "app/sensorsettings/HeartrateSettingsViewController.h"

#include "app/stylesheet/KVStyleSheet.h"

#include "app/sensorsettings/HeartrateSettingsDetailViewController.h"
#include "app/sensorsettings/SensorSettingsViewController.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/sensors/KVWahooSensorListener.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationController.h"

namespace {

// Yields null when there is no sensor module, so callers test the result before using it.
std::shared_ptr<KVWahooSensorListener> chooserListener() {
    auto hub = KVSensorModule::sharedKVSensorModule();
    return hub ? hub->wahooListener() : nullptr;
}

// Both the cadence and the speed sensor must be present; a listener with just one of them still
// counts as a chest strap setup.
bool listenerCarriesBikeSensors() {
    auto wahoo = chooserListener();
    return wahoo && wahoo->cadenceSensor() && wahoo->speedSensor();
}

// Leaves the background unset so that the row button underneath shows through the text.
std::shared_ptr<ui::Label> chooserLabel(const ui::Rect& frame, ui::Font font, ui::Color color, int lines = 1) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(std::nullopt);
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    return label;
}

}  // namespace

void HeartrateSettingsViewController::registerLayout() {
    // The factory makes a new controller on each request, so the screen can be opened by its class
    // name.
    ui::ControllerRegistry::shared().add("HeartrateSettingsViewController",
                                         [] { return std::make_shared<HeartrateSettingsViewController>(); });
}

HeartrateSettingsViewController::HeartrateSettingsViewController() : ui::ViewController("HeartrateSettingsViewController") {}

bool HeartrateSettingsViewController::phoneSupportsBluetoothLE() {
    // The library answers for the machine: without its connector there is no Bluetooth LE.
    auto wahoo = chooserListener();
    // Also false when the module or its listener is absent, which hides the Bluetooth row.
    return wahoo && wahoo->connector();
}

// Three rows, each a button over its headline and description; the Bluetooth row in its own view.
void HeartrateSettingsViewController::loadView() {
    // Must come first, since the next line already reads the bounds of the view it sets up.
    ui::ViewController::loadView();
    backgroundImageView_ = std::make_shared<ui::ImageView>(view()->bounds());
    backgroundImageView_->setBackgroundColor(ui::Color(0.16f, 0.13f, 0.11f, 1));
    view()->addSubview(backgroundImageView_);
    const ui::Color headline(0.95f, 0.9f, 0.86f, 1), text(0.75f, 0.7f, 0.66f, 1);
    // Takes y in screen coordinates and subtracts the parent's own offset. The Bluetooth row at
    // 244 inside a parent at 244 gives a button at 0 and an arrow at 42, which centres the 20-high
    // arrow in the 104-high button.
    auto row = [&](int tag, float y, ui::View& parent, float parentY) {
        auto button = ui::Button::make(ui::Button::Type::Custom, {10, y - parentY, 300, 104});
        button->setTag(tag);
        button->setBackgroundImage(ui::Image::named("button_cancel_route.png").stretchable(15, 15));
        button->addTarget([this](ui::Control& c) { openSettingsDetail(c); }, ui::TouchUpInside);
        parent.addSubview(button);
        auto arrow = std::make_shared<ui::ImageView>(ui::Image::named("sensor_row_arrow.png"));
        arrow->setFrame({282, y - parentY + 42, 12, 20});
        arrow->setBackgroundColor(std::nullopt);
        parent.addSubview(arrow);
        // The tag is also the array index, so a new row needs a tag within the bounds of
        // rowButtons_.
        rowButtons_[tag] = button;
    };
    row(kRowReceiver, 12, *view(), 0);
    section1HeadlineLabel_ = chooserLabel({26, 24, 250, 40}, ui::Font::bold(15), headline, 2);
    section1DescriptionLabel_ = chooserLabel({26, 66, 250, 40}, ui::Font::system(13), text, 2);
    row(kRowAntPlus, 128, *view(), 0);
    section2HeadlineLabel_ = chooserLabel({26, 140, 250, 40}, ui::Font::bold(15), headline, 2);
    section2DescriptionLabel_ = chooserLabel({26, 182, 250, 40}, ui::Font::system(13), text, 2);
    btleView_ = std::make_shared<ui::View>(ui::Rect{0, 244, 320, 116});
    btleView_->setBackgroundColor(std::nullopt);
    row(kRowBluetooth, 244, *btleView_, 244);
    // A local is enough here because the text is fixed and localizeUI never touches it; the label
    // lives on as a subview of btleView_.
    auto btHeadline = chooserLabel({26, 12, 250, 40}, ui::Font::bold(15), headline, 2);
    btHeadline->setText("Bluetooth");
    btleView_->addSubview(btHeadline);
    section3DescriptionLabel_ = chooserLabel({26, 54, 250, 40}, ui::Font::system(13), text, 2);
    btleView_->addSubview(section3DescriptionLabel_);
    // Added after the two buttons so the text lies on top of them rather than behind.
    for (auto* l : {&section1HeadlineLabel_, &section1DescriptionLabel_, &section2HeadlineLabel_, &section2DescriptionLabel_})
        view()->addSubview(*l);
    view()->addSubview(btleView_);
}

void HeartrateSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Hiding the container takes the button, arrow and both labels away together. This is decided
    // once per load of the view.
    btleView_->setHidden(!phoneSupportsBluetoothLE());
    if (auto sheet = KVStyleSheet::globalStyleSheet()) sheet->styleElementWithStyles(*this, "HeartrateSettingsViewController");
    localizeUI();
}

void HeartrateSettingsViewController::localizeUI() {
    setTitle(KVLocalizedString("Sensors", "Sensors"));
    section1HeadlineLabel_->setText(
        KVLocalizedString("Ambrevold Receiver with Chest Strap", "Ambrevold Receiver with Chest Strap"));
    section1DescriptionLabel_->setText(KVLocalizedString("Connect your Ambrevold hardware.", "Connect your Ambrevold hardware."));
    section3DescriptionLabel_->setText(
        KVLocalizedString("Supported on iPhone 4S and later.", "Supported on iPhone 4S and later."));
    if (listenerCarriesBikeSensors()) {
        section2HeadlineLabel_->setText(KVLocalizedString("ANT+ Dongle with Bike Sensors", "Do not translate ANT+"));
        section2DescriptionLabel_->setText(
            KVLocalizedString("Connect your ANT+ dongle with bike sensors.", "Do not translate ANT+"));
    } else {
        section2HeadlineLabel_->setText(KVLocalizedString("ANT+ Dongle with Chest Strap", "Do not translate ANT+"));
        section2DescriptionLabel_->setText(
            KVLocalizedString("Connect your ANT+ dongle with a chest strap.", "Do not translate ANT+"));
    }
}

void HeartrateSettingsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Paired with the enabling post in viewWillDisappear, so the sensor dialog is held back just
    // while this screen is showing.
    platform::NotificationCenter::defaultCenter().post(kNotifyDisableShowSensorDialog, this);
}

void HeartrateSettingsViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    platform::NotificationCenter::defaultCenter().post(kNotifyEnableShowSensorDialog, this);
}

// Drops the controller's references together with the view; loadView has to run again before
// localizeUI can use the labels.
void HeartrateSettingsViewController::viewDidUnload() {
    section1HeadlineLabel_.reset(), section1DescriptionLabel_.reset(), section2HeadlineLabel_.reset();
    section2DescriptionLabel_.reset(), section3DescriptionLabel_.reset();
    btleView_.reset(), backgroundImageView_.reset();
    for (auto& b : rowButtons_) b.reset();
    setView(nullptr);
}

void HeartrateSettingsViewController::openSettingsDetail(const ui::View& sender) {
    int tag = sender.tag();
    // An unknown tag falls back to the receiver: 5 or -1 opens the same screen as the first row.
    if (tag >= 3 || tag < 0) tag = kRowReceiver;
    std::shared_ptr<ui::ViewController> next;
    // The receiver row goes to the pulse screen whatever the listener holds. The other two switch
    // to the general sensor screen once cadence and speed sensors both exist, and this is asked
    // afresh at each tap.
    if (tag != kRowReceiver && listenerCarriesBikeSensors())
        next = std::make_shared<SensorSettingsViewController>(tag == kRowAntPlus ? SensorSettingsViewController::kTypeAntPlus
                                                                                 : SensorSettingsViewController::kTypeBluetoothSmart);
    else
        next = std::make_shared<HeartrateSettingsDetailViewController>(tag);
    // Without a navigation controller the new screen is simply released and the tap has no effect.
    if (auto* nav = navigationController()) nav->pushViewController(next, true);
}
