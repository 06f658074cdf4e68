#include "app/sensorsettings/SensorSettingsViewController.h"

#include <cstdio>

#include "app/elements/StorageAlerts.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/SettingChange.h"
#include "app/settingsscreens/WheelSizeSettingsViewController.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/sensors/KVWahooSensorListener.h"
#include "platform/MainLoop.h"
#include "ui/ActivityOverlayView.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"

namespace {

ui::Color sensorBarTint() { return ui::Color(65 / 255.0f, 46 / 255.0f, 34 / 255.0f, 1.0f); }

std::shared_ptr<ui::Label> sensorLabel(const ui::Rect& frame, float size, ui::Color color) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(std::nullopt);
    label->setTextColor(color);
    label->setFont(ui::Font::bold(size));
    return label;
}

// Said wherever the rider looks for a Bluetooth sensor on a machine that has no adapter.
std::string noAdapterText() {
    return KVLocalizedString("No Bluetooth adapter found: BT Smart sensors cannot be searched for.",
                             "No Bluetooth adapter found: BT Smart sensors cannot be searched for.");
}

bool isConnected(const std::shared_ptr<KVSensor>& s) { return s && s->sensorStatus() == KVSensor::kStatusConnected; }
bool isSearchingOrConnected(const std::shared_ptr<KVSensor>& s) {
    return s && (s->sensorStatus() == KVSensor::kStatusListening || s->sensorStatus() == KVSensor::kStatusConnected);
}

}  // namespace

void SensorSettingsViewController::registerLayout() {
    auto& registry = ui::ControllerRegistry::shared();
    registry.add("SensorSettingsViewController", [] { return std::make_shared<SensorSettingsViewController>(kTypeAntPlus); });
    registry.add("SensorSettingsViewController.BTSmart",
                 [] { return std::make_shared<SensorSettingsViewController>(kTypeBluetoothSmart); });
}

SensorSettingsViewController::SensorSettingsViewController(int viewControllerType)
    : ui::ViewController("SensorSettingsViewController"), viewControllerType_(viewControllerType) {
    // The listener updates its records in place: the screen keeps the three it had at creation.
    if (auto hub = KVSensorModule::sharedKVSensorModule())
        if (auto wahoo = hub->wahooListener()) {
            heartrateSensor_ = wahoo->heartrateSensor();
            speedSensor_ = wahoo->speedSensor();
            cadenceSensor_ = wahoo->cadenceSensor();
        }
}

SensorSettingsViewController::~SensorSettingsViewController() {
    observers_.clear();
    platform::MainLoop::main().cancelAll(this);
}

std::shared_ptr<KVWahooSensorListener> SensorSettingsViewController::listener() const {
    auto hub = KVSensorModule::sharedKVSensorModule();
    return hub ? hub->wahooListener() : nullptr;
}

bool SensorSettingsViewController::isBluetoothAdapterMissing() const {
    auto wahoo = listener();
    return viewControllerType_ == kTypeBluetoothSmart && wahoo && wahoo->isBluetoothAdapterMissing();
}

bool SensorSettingsViewController::isHardwareReady() const {
    auto wahoo = listener();
    if (!wahoo) return false;
    return viewControllerType_ == kTypeBluetoothSmart ? wahoo->isBTLEEnabled() && !wahoo->isBluetoothAdapterMissing()
                                                      : wahoo->isAntPlusDongleConnected();
}

// The screen's layout: the bicycle with the three sensor buttons where the sensors sit, the
// hardware panel below, the hint and the unpair button; the Bluetooth switch row on top.
void SensorSettingsViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color(0.16f, 0.13f, 0.11f, 1));
    const ui::Rect bounds = view()->bounds();
    scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, bounds.width(), bounds.height()});
    scrollView_->setBackgroundColor(std::nullopt);
    // Between the navigation bar and the tab bar, so the hint line and the unpair button can be
    // scrolled to instead of lying under the tab bar.
    scrollView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    view()->addSubview(scrollView_);
    contentView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 416});
    contentView_->setBackgroundColor(std::nullopt);
    scrollView_->addSubview(contentView_);

    auto bike = std::make_shared<ui::ImageView>(ui::Image::named("sensors_bike.png"));
    bike->setFrame({0, 20, 320, 240});
    bike->setBackgroundColor(std::nullopt);
    contentView_->addSubview(bike);

    const ui::Color labelColor(0.92f, 0.87f, 0.84f, 1);
    heartrateLabel_ = sensorLabel({}, 15, labelColor);
    speedLabel_ = sensorLabel({}, 15, labelColor);
    cadenceLabel_ = sensorLabel({}, 15, labelColor);
    auto sensorButton = [this](int tag) {
        auto button = ui::Button::make(ui::Button::Type::Custom);
        button->setTag(tag);
        button->addTarget([this](ui::Control& c) { sensorPressed(static_cast<ui::Button&>(c)); }, ui::TouchUpInside);
        return button;
    };
    heartrateButtonTop_ = sensorButton(kTagHeartrate);
    speedButtonTop_ = sensorButton(kTagSpeed);
    cadenceButtonTop_ = sensorButton(kTagCadence);
    for (auto* v : {&heartrateLabel_, &speedLabel_, &cadenceLabel_}) contentView_->addSubview(*v);
    for (auto* b : {&heartrateButtonTop_, &speedButtonTop_, &cadenceButtonTop_}) contentView_->addSubview(*b);

    antPlusStateView_ = std::make_shared<ui::View>(ui::Rect{0, 258, 320, 86});
    antPlusStateView_->setBackgroundColor(std::nullopt);
    isDongleConnectedImageView_ = std::make_shared<ui::ImageView>(ui::Rect{110, 0, 100, 70});
    dongleImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("sensor_dongle.png"));
    dongleImageView_->setFrame({150, 70, 20, 14});
    for (auto* v : {&isDongleConnectedImageView_, &dongleImageView_}) {
        (*v)->setBackgroundColor(std::nullopt);
        antPlusStateView_->addSubview(*v);
    }
    bluetoothStateView_ = std::make_shared<ui::View>(ui::Rect{0, 258, 320, 86});
    bluetoothStateView_->setBackgroundColor(std::nullopt);
    isBluetoothConnectedImageView_ = std::make_shared<ui::ImageView>(ui::Rect{110, 0, 100, 70});
    isBluetoothConnectedImageView_->setBackgroundColor(std::nullopt);
    bluetoothStateView_->addSubview(isBluetoothConnectedImageView_);
    contentView_->addSubview(antPlusStateView_);
    contentView_->addSubview(bluetoothStateView_);

    infoLabel_ = sensorLabel({20, 344, 280, 32}, 12, ui::Color(0.75f, 0.7f, 0.66f, 1));
    infoLabel_->setFont(ui::Font::system(12));
    infoLabel_->setNumberOfLines(2);
    infoLabel_->setTextAlignment(ui::TextAlignment::Center);
    contentView_->addSubview(infoLabel_);
    unpairAllButton_ = ui::Button::make(ui::Button::Type::Custom, {60, 378, 200, 36});
    unpairAllButton_->setBackgroundImage(ui::Image::named("button_cancel_route.png").stretchable(15, 15));
    unpairAllButton_->setTitleColor(ui::Color::white());
    unpairAllButton_->titleLabel().setFont(ui::Font::bold(15));
    unpairAllButton_->addTarget([this](ui::Control&) { unpairAllSensors(); }, ui::TouchUpInside);
    contentView_->addSubview(unpairAllButton_);

    btleSettingsView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 50});
    btleSettingsView_->setBackgroundColor(ui::Color(0.24f, 0.2f, 0.17f, 1));
    btleStateToggleInfoLabel_ = sensorLabel({20, 12, 190, 26}, 15, labelColor);
    btleStateToggleSwitch_ = std::make_shared<ui::Switch>(ui::Rect{221, 11, 79, 27});
    btleStateToggleSwitch_->addTarget([this](ui::Control&) { bluetoothSmartToggleSwitchChanged(); }, ui::ValueChanged);
    btleSettingsView_->addSubview(btleStateToggleInfoLabel_);
    btleSettingsView_->addSubview(btleStateToggleSwitch_);
}

void SensorSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (shouldBePresentedModal_) {
        navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(
            KVLocalizedString("Done", "Done"), ui::BarButtonItem::Style::Plain,
            [this](ui::BarButtonItem&) { dismissViewController(true); }));
        if (auto* nav = navigationController()) nav->navigationBar().setTintColor(sensorBarTint());
    }
    scrollView_->setDelegate(std::dynamic_pointer_cast<ui::ScrollViewDelegate>(shared_from_this()));
    if (viewControllerType_ == kTypeBluetoothSmart) {
        scrollView_->addSubview(btleSettingsView_);
        const ui::Rect c = contentView_->frame();
        contentView_->setFrame({c.x(), btleSettingsView_->frame().height(), c.width(), c.height()});
        scrollView_->setContentSize({contentView_->frame().width(), contentView_->frame().maxY()});
        antPlusStateView_->setHidden(true);
        bluetoothStateView_->setHidden(false);
        auto framework = KVFramework::sharedKVFramework();
        auto settings = framework ? framework->settings() : nullptr;
        btleStateToggleSwitch_->setOn(settings && settings->wahooBTLEEnabled());
    } else {
        scrollView_->setContentSize({contentView_->frame().width(), contentView_->frame().maxY()});
        dongleImageView_->setHidden(true);
        bluetoothStateView_->setHidden(true);
        antPlusStateView_->setHidden(false);
    }
    updateAllSensors();
    localizeUI();
    heartrateLabel_->setFrame({193, 34, 127, 21});
    heartrateLabel_->setTextAlignment(ui::TextAlignment::Left);
    speedLabel_->setFrame({232, 125, 170, 20});
    cadenceLabel_->setFrame({133, 238, 143, 21});
    heartrateButtonTop_->setFrame({132, 59, 40, 40});
    speedButtonTop_->setFrame({199, 161, 40, 40});
    cadenceButtonTop_->setFrame({124, 194, 40, 40});
    registerNotifications();
}

void SensorSettingsViewController::localizeUI() {
    heartrateLabel_->setText(KVLocalizedString("Heart Rate", "Heart Rate"));
    cadenceLabel_->setText(KVLocalizedString("Cadence", "Cadence"));
    speedLabel_->setText(KVLocalizedString("Speed", "Speed"));
    infoLabel_->setText(KVLocalizedString("Use this button to connect to other sensors than the currently paired ones.",
                                          "Use this button to connect to other sensors than the currently paired ones."));
    btleStateToggleInfoLabel_->setText(KVLocalizedString("Enable BT Smart", "Enable BT Smart"));
    unpairAllButton_->setTitle(KVLocalizedString("Unpair All Sensors", "Unpair All Sensors"));
    setTitle(viewControllerType_ == kTypeBluetoothSmart ? "BT Smart" : "ANT+");
    updateHardwareConnectorView();  // the hint line names a missing adapter
}

void SensorSettingsViewController::registerNotifications() {
    observers_.clear();
    auto& nc = platform::NotificationCenter::defaultCenter();
    auto refresh = [this](const platform::Notification& n) { updateStateForSensor(n.userObjectAs<KVSensor>()); };
    nc.observe(observers_, kNotifySensorStatusChangedForSensor, nullptr, refresh);
    nc.observe(observers_, kNotifyNewDataForSensor, nullptr, refresh);
    nc.observe(observers_, kNotifyWahooDongleStatusChanged, nullptr,
               [this](const platform::Notification&) { updateHardwareConnectorView(); });
}

void SensorSettingsViewController::viewDidUnload() {
    observers_.clear();
    dismissSensorTip();
    if (wheelsizeHinteView_) wheelsizeHinteView_->dismissAnimated(false);
    wheelsizeHinteView_.reset();
    heartrateLabel_.reset(), cadenceLabel_.reset(), speedLabel_.reset(), infoLabel_.reset(), btleStateToggleInfoLabel_.reset();
    heartrateButtonTop_.reset(), speedButtonTop_.reset(), cadenceButtonTop_.reset(), unpairAllButton_.reset();
    isDongleConnectedImageView_.reset(), dongleImageView_.reset(), isBluetoothConnectedImageView_.reset();
    antPlusStateView_.reset(), bluetoothStateView_.reset(), btleSettingsView_.reset(), contentView_.reset();
    btleStateToggleSwitch_.reset();
    scrollView_.reset();
    setView(nullptr);
}

void SensorSettingsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    platform::NotificationCenter::defaultCenter().post(kNotifyDisableShowSensorDialog, this);
}

void SensorSettingsViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    stopAnimation_ = false;
    startAnimating();
    adapterMissingShown_ = false;  // laid out now: a missing adapter's line can be brought into view
    updateHardwareConnectorView();
}

void SensorSettingsViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    platform::NotificationCenter::defaultCenter().post(kNotifyEnableShowSensorDialog, this);
    platform::MainLoop::main().cancelAll(this);
}

void SensorSettingsViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    stopAnimation_ = true;
    animationStep("fadeIn", blinkChain_);
}

// ---- sensor states ----

void SensorSettingsViewController::updateAllSensors() {
    updateStateForSensor(heartrateSensor_);
    updateStateForSensor(speedSensor_);
    updateStateForSensor(cadenceSensor_);
}

void SensorSettingsViewController::updateStateForSensor(const std::shared_ptr<KVSensor>& sensor) {
    if (!sensor || !heartrateButtonTop_) return;
    ui::Button* button = nullptr;
    const char* word = nullptr;
    switch (sensor->sensorType()) {
        case KVSensor::kTypeHeartRate: button = heartrateButtonTop_.get(), word = "heartrate"; break;
        case KVSensor::kTypeWheelSpeed: button = speedButtonTop_.get(), word = "speed"; break;
        case KVSensor::kTypeCadence: button = cadenceButtonTop_.get(), word = "cadence"; break;
        default: return;
    }
    if (sensor->sensorType() == KVSensor::kTypeWheelSpeed && !wheelsizeHinteView_ && shouldBePresentedModal_ &&
        sensor->sensorStatus() == KVSensor::kStatusConnected) {
        platform::MainLoop::main().cancelAll(this);
        platform::MainLoop::main().callAfter(kWheelSizeHintDelaySeconds, this, [this] { showWheelSizeHint(); });
    }
    auto image = [word](const char* state) {
        char name[64];
        std::snprintf(name, sizeof name, "sensor_%s_%s.png", word, state);
        return ui::Image::named(name);
    };
    if (!isHardwareReady()) {
        button->setImage(image("disconnected"));
    } else {
        switch (sensor->sensorStatus()) {
            case KVSensor::kStatusNotConnected: button->setImage(image("disconnected")); break;
            case KVSensor::kStatusListening: button->setImage(image("connecting")); break;
            case KVSensor::kStatusConnected:
                button->setImage(image("active"));
                button->setAlpha(1);
                break;
            default: break;
        }
    }
    updateHardwareConnectorView();
    startAnimating();
}

void SensorSettingsViewController::updateHardwareConnectorView() {
    if (!isDongleConnectedImageView_) return;
    auto wahoo = listener();
    const bool anyConnected = isConnected(heartrateSensor_) || isConnected(speedSensor_) || isConnected(cadenceSensor_);
    if (viewControllerType_ == kTypeBluetoothSmart) {
        const bool noAdapter = isBluetoothAdapterMissing();
        infoLabel_->setText(noAdapter ? noAdapterText()
                                      : KVLocalizedString("Use this button to connect to other sensors than the currently paired ones.",
                                                          "Use this button to connect to other sensors than the currently paired ones."));
        // The news of a missing adapter comes after the switch: bring its line into view.
        if (noAdapter && !adapterMissingShown_ && scrollView_)
            scrollView_->scrollRectToVisible(infoLabel_->frame().offsetBy(contentView_->frame().x(), contentView_->frame().y()), true);
        adapterMissingShown_ = noAdapter;
        if (!wahoo || !wahoo->isBTLEEnabled() || noAdapter)
            isBluetoothConnectedImageView_->setImage(ui::Image::named("heartrate-dongle_disconnected.png"));
        else
            isBluetoothConnectedImageView_->setImage(
                ui::Image::named(anyConnected ? "heartrate-dongle_connected" : "heartrate-dongle_connecting"));
        return;
    }
    if (!wahoo || !wahoo->isAntPlusDongleConnected()) {
        isDongleConnectedImageView_->setImage(ui::Image::named("iphone_dongle_disconnected.png"));
        dongleImageView_->setHidden(true);
    } else {
        dongleImageView_->setHidden(false);
        isDongleConnectedImageView_->setImage(ui::Image::named(anyConnected ? "iphone_connected" : "iphone_connecting"));
    }
}

// ---- the blink loop: buttons of sensors not connected pulse while the others search or ride ----

void SensorSettingsViewController::startAnimating() {
    if (isAnimating_) return;
    isAnimating_ = true;
    animationStep("fadeIn", ++blinkChain_);
}

void SensorSettingsViewController::animationStep(const std::string& finishedName, int chain) {
    if (chain != blinkChain_ || !heartrateButtonTop_) return;
    const std::shared_ptr<KVSensor> sensors[] = {heartrateSensor_, speedSensor_, cadenceSensor_};
    bool someNotConnected = false, someNotIdle = false;
    for (const auto& s : sensors) {
        if (s && s->sensorStatus() != KVSensor::kStatusConnected) someNotConnected = true;
        if (s && s->sensorStatus() != KVSensor::kStatusNotConnected) someNotIdle = true;
    }
    if (!someNotConnected || !someNotIdle || stopAnimation_ || !isHardwareReady()) {
        bool anyActive = false;
        for (const auto& s : sensors) anyActive |= isSearchingOrConnected(s);
        // An unplugged dongle is never pictured, whatever the sensors last reported.
        auto wahoo = listener();
        const bool plugged = wahoo && wahoo->isAntPlusDongleConnected();
        dongleImageView_->setHidden(!anyActive || !plugged);
        dongleImageView_->setAlpha(1);
        for (auto* b : {&heartrateButtonTop_, &speedButtonTop_, &cadenceButtonTop_}) (*b)->setAlpha(1);
        isAnimating_ = false;
        ++blinkChain_;  // the running animation's end no longer steps
        return;
    }
    const bool fadeOut = finishedName == "fadeIn";
    const std::string name = fadeOut ? "fadeOut" : "fadeIn";
    ui::Animation::beginAnimations(name);
    ui::Animation::setAnimationDuration(kBlinkSeconds);
    // A blinking button is a sensor not connected yet: the rider presses it to see why.
    ui::Animation::setAnimationAllowsUserInteraction(true);
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    ui::Animation::setAnimationDidStop([weak, this, chain](const std::string& ended, bool) {
        if (weak.lock()) animationStep(ended, chain);
    });
    ui::Button* buttons[] = {heartrateButtonTop_.get(), speedButtonTop_.get(), cadenceButtonTop_.get()};
    for (int i = 0; i < 3; ++i)
        if (!isConnected(sensors[i])) buttons[i]->setAlpha(fadeOut ? kBlinkButtonAlpha : 1.0f);
    dongleImageView_->setAlpha(fadeOut ? kBlinkDongleAlpha : 1.0f);
    ui::Animation::commitAnimations();
}

// ---- tips ----

void SensorSettingsViewController::dismissSensorTip() {
    if (currentlyVisiblePTView_) currentlyVisiblePTView_->dismissAnimated(true);
    currentlyVisiblePTView_.reset();
    lastPressedSensorButton_ = nullptr;
}

void SensorSettingsViewController::sensorPressed(ui::Button& sender) {
    if (currentlyVisiblePTView_ && lastPressedSensorButton_ == &sender) {
        dismissSensorTip();
        return;
    }
    if (!currentlyVisiblePTView_) {
        currentlyVisiblePTView_ = std::make_shared<KVPopTipView>("");
        currentlyVisiblePTView_->setTipColor(kTipColor);
        currentlyVisiblePTView_->setTextColor(ui::Color::white());
        currentlyVisiblePTView_->setPresentation(KVPopTipView::Presentation::Pop);
        currentlyVisiblePTView_->setOnDismissedByUser([this](KVPopTipView& tip) {
            if (&tip != currentlyVisiblePTView_.get()) return;
            currentlyVisiblePTView_.reset();
            lastPressedSensorButton_ = nullptr;
        });
    }
    std::shared_ptr<KVSensor> sensor;
    switch (sender.tag()) {
        case kTagHeartrate: sensor = heartrateSensor_; break;
        case kTagSpeed: sensor = speedSensor_; break;
        case kTagCadence: sensor = cadenceSensor_; break;
        default: break;
    }
    if (sensor && sensor == speedSensor_ && wheelsizeHinteView_) {
        // The hint answers the press: as if the rider had tapped it.
        wheelsizeHinteView_->dismissAnimated(true);
        wheelSizeHintDismissed();
        return;
    }
    const std::string id = sensor && sensor->deviceId() ? std::to_string(*sensor->deviceId()) : "--";
    std::string strength = "--";
    if (sensor && sensor->signalStrength() > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%0.2f", sensor->signalStrength());
        strength = text;
    }
    std::string message = KVLocalizedString("Sensor ID: %1$@\nSignal strength: %2$@",
                                            "Sensor ID: VALUE \n Signal strength: VALUE      (Note: VALUE is replaced with a number)");
    for (const auto& [marker, value] : {std::pair<std::string, std::string>{"%1$@", id}, {"%2$@", strength}})
        if (auto at = message.find(marker); at != std::string::npos) message.replace(at, marker.size(), value);
    // Without an adapter there is no sensor to have an id: the tip says why first.
    if (isBluetoothAdapterMissing()) message = noAdapterText() + "\n" + message;
    currentlyVisiblePTView_->setMessage(message);
    currentlyVisiblePTView_->presentPointingAtView(sender, *view(), true);
    lastPressedSensorButton_ = &sender;
}

void SensorSettingsViewController::scrollViewDidScroll(ui::ScrollView&) { dismissSensorTip(); }

void SensorSettingsViewController::showWheelSizeHint() {
    if (wheelsizeHinteView_ || !speedButtonTop_) return;
    wheelsizeHinteView_ = std::make_shared<KVPopTipView>(KVLocalizedString(
        "Tap here to enter your wheelsize. That's important for the speed sensor to work correctly",
        "Tap here to enter your wheelsize. That's important for the speed sensor to work correctly"));
    wheelsizeHinteView_->setTipColor(kTipColor);
    wheelsizeHinteView_->setTextColor(ui::Color::white());
    wheelsizeHinteView_->setPresentation(KVPopTipView::Presentation::Slide);
    wheelsizeHinteView_->setOnDismissedByUser([this](KVPopTipView&) { wheelSizeHintDismissed(); });
    wheelsizeHinteView_->presentPointingAtView(*speedButtonTop_, *view(), true);
}

void SensorSettingsViewController::wheelSizeHintDismissed() {
    wheelsizeHinteView_.reset();
    if (!navigationController()) return;
    auto screen = std::make_shared<WheelSizeSettingsViewController>();
    // Presented modally, no tab bar lies under the wheel-size screen's picker either.
    screen->setShouldBePresentedModal(shouldBePresentedModal_);
    navigationController()->pushViewController(screen, true);
}

// ---- actions ----

void SensorSettingsViewController::unpairAllSensors() {
    if (auto wahoo = listener())
        if (const std::string why = wahoo->resetPairedSensors(); !why.empty()) {
            makeUnpairNotSavedAlert(why)->show();
            return;
        }
    ui::ActivityOverlayView::showDone(*view(), KVLocalizedString("Done", "Done"));
}

void SensorSettingsViewController::bluetoothSmartToggleSwitchChanged() {
    auto framework = KVFramework::sharedKVFramework();
    if (auto settings = framework ? framework->settings() : nullptr) {
        const bool on = btleStateToggleSwitch_->isOn();
        const platform::Dictionary before = currentSettingValues({{"wahooBTLEEnabled", {}}});
        settings->setWahooBTLEEnabled(on);
        if (auto* app = dynamic_cast<FennowlarkSettings*>(settings.get())) {
            app->saveToUserDefaults();
            // Kept only once it is on the disk: a switch that did not reach it goes back, told why.
            if (const std::string why = keepSavedSettings(this, before); !why.empty()) {
                btleStateToggleSwitch_->setOn(!on, true);
                makeSettingNotSavedAlert(why)->show();
                return;
            }
        }
    }
    platform::NotificationCenter::defaultCenter().post(kNotifySettingsData, this);
    updateAllSensors();
}
