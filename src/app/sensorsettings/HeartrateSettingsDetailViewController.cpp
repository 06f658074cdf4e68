/*
 * Shows one heart-rate source and lets the user switch it on, pair it again or read help. type_
 * picks the variant: receiver, ANT+ or Bluetooth. Sensor notifications call updateUI, which queues
 * updateUIOnMainThread on the main loop; that reads sensor() and redraws picture, text and pulse.
 * loadView builds the views, viewDidLoad adapts them to the type and viewDidUnload drops them, so
 * refreshes check for missing views. In the other direction, the switch stores its setting before
 * it moves any panel or notifies others.
 */
#include "app/sensorsettings/HeartrateSettingsDetailViewController.h"

#include "app/stylesheet/KVStyleSheet.h"
#include "app/tools/Tools.h"
#include "ui/Application.h"

#include <cstdio>

#include "app/elements/StorageAlerts.h"
#include "app/settings/FennowlarkSettings.h"
#include "app/settingskit/SettingChange.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/sensors/KVAmbrevoldSensorListener.h"
#include "framework/sensors/KVSensorModule.h"
#include "framework/sensors/KVWahooSensorListener.h"
#include "platform/MainLoop.h"
#include "ui/Animation.h"
#include "ui/ControllerRegistry.h"

namespace {

// Null while there is no framework, so callers test the result and fall back to a default.
std::shared_ptr<KVFrameworkSettings> detailSettings() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->settings() : nullptr;
}

// A lines value of 0 removes the line limit, which the help and warning texts use because
// translations differ in length.
std::shared_ptr<ui::Label> detailLabel(const ui::Rect& frame, ui::Font font, ui::Color color, int lines = 1) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setBackgroundColor(std::nullopt);
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    return label;
}

std::shared_ptr<ui::ImageView> detailImage(const char* name, const ui::Rect& frame) {
    auto image = std::make_shared<ui::ImageView>(ui::Image::named(name));
    image->setFrame(frame);
    image->setBackgroundColor(std::nullopt);
    return image;
}

}  // namespace

// Three names lead to the same class with different types; the name without a suffix means the
// receiver.
void HeartrateSettingsDetailViewController::registerLayout() {
    auto& registry = ui::ControllerRegistry::shared();
    registry.add("HeartrateSettingsDetailViewController",
                 [] { return std::make_shared<HeartrateSettingsDetailViewController>(kTypeReceiver); });
    registry.add("HeartrateSettingsDetailViewController.ANTPlus",
                 [] { return std::make_shared<HeartrateSettingsDetailViewController>(kTypeAntPlus); });
    registry.add("HeartrateSettingsDetailViewController.BTSmart",
                 [] { return std::make_shared<HeartrateSettingsDetailViewController>(kTypeBluetooth); });
}

HeartrateSettingsDetailViewController::HeartrateSettingsDetailViewController(int type)
    : ui::ViewController("HeartrateSettingsDetailViewController"), type_(type) {
    // The observers live as long as the controller, not as long as its view. A notification can
    // therefore arrive before loadView or after viewDidUnload, and the update methods have to cope
    // with null views.
    auto& nc = platform::NotificationCenter::defaultCenter();
    nc.observe(observers_, kNotifySensorStatusChangedForSensor, nullptr, [this](const platform::Notification& n) {
        // The status notification is filtered by sensor type, so changes of other sensors do not
        // cause a redraw here.
        if (auto s = n.userObjectAs<KVSensor>(); s && s->sensorType() == KVSensor::kTypeHeartRate) updateUI();
    });
    // New pulse data refreshes the number alone; the pictures and the state text depend on the
    // status, not on the value.
    nc.observe(observers_, kNotifyHeartrateNewData, nullptr, [this](const platform::Notification&) { updateHeartrateUI(); });
    for (const char* name : {kNotifyNewDataForSensor, kNotifyPairingAmbrevoldSensorsDone, kNotifyWahooDongleStatusChanged})
        nc.observe(observers_, name, nullptr, [this](const platform::Notification&) { updateUI(); });
}

// The observer callbacks and the queued refresh hold a plain this pointer, so both have to be gone
// before the object is.
HeartrateSettingsDetailViewController::~HeartrateSettingsDetailViewController() {
    observers_.clear();
    platform::MainLoop::main().cancelAll(this);
}

// ANT+ and Bluetooth go through the same listener and so get the same sensor object; the receiver
// has a listener of its own. The result is null when the module or the listener does not exist,
// and callers treat that as no sensor.
std::shared_ptr<KVSensor> HeartrateSettingsDetailViewController::sensor() const {
    auto hub = KVSensorModule::sharedKVSensorModule();
    if (!hub) return nullptr;
    if (type_ == kTypeReceiver) return hub->ambrevoldListener() ? hub->ambrevoldListener()->heartrateSensor() : nullptr;
    if (type_ == kTypeAntPlus || type_ == kTypeBluetooth)
        return hub->wahooListener() ? hub->wahooListener()->heartrateSensor() : nullptr;
    return nullptr;
}

// Gives the picture that belongs to type_, for the fade in startAnimating and stopAnimating. The
// pointer does not own the view and turns null once viewDidUnload has run.
ui::ImageView* HeartrateSettingsDetailViewController::plugImageView() const {
    switch (type_) {
        case kTypeReceiver: return dongleImageView_.get();
        case kTypeAntPlus: return wahooDongleImageView_.get();
        case kTypeBluetooth: return btleImageView_.get();
        default: return nullptr;
    }
}

// The switch row on top; phone with its plug on the left, the strap and the beating heart to
// its right; the state text and re-pair button below; the promotion, help and warning panels.
void HeartrateSettingsDetailViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color(0.16f, 0.13f, 0.11f, 1));
    const ui::Color light(0.95f, 0.9f, 0.86f, 1), text(0.75f, 0.7f, 0.66f, 1);
    switchBackgroundView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 45});
    switchBackgroundView_->setBackgroundColor(ui::Color(0.24f, 0.2f, 0.17f, 1));
    onOffInfoLabel_ = detailLabel({20, 10, 196, 25}, ui::Font::bold(15), light);
    onOffInfoLabel_->setAdjustsFontSizeToFitWidth(true);
    onOffInfoLabel_->setMinimumFontSize(11);
    onOffSwitch_ = std::make_shared<ui::Switch>(ui::Rect{221, 9, 79, 27});
    onOffSwitch_->addTarget([this](ui::Control&) { onOffSwitchChanged(); }, ui::ValueChanged);
    switchBackgroundView_->addSubview(onOffInfoLabel_);
    switchBackgroundView_->addSubview(onOffSwitch_);
    view()->addSubview(switchBackgroundView_);

    phoneImageView_ = detailImage("heartrate-dongle_disconnected.png", {-16, 88, 100, 70});
    dongleImageView_ = detailImage("heartrate_receiver_plug.png", {20, 58, 16, 23});
    wahooDongleImageView_ = detailImage("sensor_dongle.png", {19, 155, 30, 13});
    btleImageView_ = detailImage("heartrate_btle.png", {22, 60, 24, 24});
    chestStrapImageView_ = detailImage("heartrate-strap-blue.png", {100, 98, 130, 50});
    heartrateImageView_ = detailImage("heartrate-1.png", {244, 92, 48, 42});
    currPulseLabel_ = detailLabel({236, 136, 64, 28}, ui::Font::bold(22), light);
    currPulseLabel_->setTextAlignment(ui::TextAlignment::Center);
    // The same dash that updateHeartrateUI shows when there is no pulse, so the label is right
    // before the first refresh.
    currPulseLabel_->setText("-");
    // The heart is left out of this list; viewDidLoad adds it once its animation frames are set.
    for (auto* v : {&phoneImageView_, &dongleImageView_, &wahooDongleImageView_, &btleImageView_, &chestStrapImageView_})
        view()->addSubview(*v);
    view()->addSubview(currPulseLabel_);
    showInfoButton_ = ui::Button::make(ui::Button::Type::InfoLight, {280, 176, 26, 26});
    showInfoButton_->addTarget([this](ui::Control&) { infoButtonPressed(); }, ui::TouchUpInside);
    view()->addSubview(showInfoButton_);
    bottomInfoLabel_ = detailLabel({20, 204, 280, 54}, ui::Font::system(13), text, 3);
    bottomInfoLabel_->setTextAlignment(ui::TextAlignment::Center);
    view()->addSubview(bottomInfoLabel_);
    rePairButton_ = ui::Button::make(ui::Button::Type::Custom, {60, 268, 200, 40});
    rePairButton_->setBackgroundImage(ui::Image::named("button_cancel_route.png").stretchable(15, 15));
    rePairButton_->setTitleColor(ui::Color::white());
    rePairButton_->titleLabel().setFont(ui::Font::bold(15));
    rePairButton_->addTarget([this](ui::Control&) { rePairButtonPressed(); }, ui::TouchUpInside);
    view()->addSubview(rePairButton_);
    // Wired in the layout without an action of its own.
    connectDisconnectButton_ = ui::Button::make(ui::Button::Type::Custom, {0, 0, 0, 0});
    connectDisconnectButton_->setHidden(true);
    view()->addSubview(connectDisconnectButton_);

    // Built here but not yet added to the view. placePromoView or the switch adds it while the
    // sensor source is off, and it then covers the area below the switch row.
    chestStrapPromoView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 120});
    chestStrapPromoView_->setBackgroundColor(ui::Color(0.16f, 0.13f, 0.11f, 1));
    chestStrapPromoContentView_ = std::make_shared<ui::View>(ui::Rect{10, 10, 300, 100});
    chestStrapPromoContentView_->setBackgroundColor(ui::Color(0.85f, 0.33f, 0.23f, 1));
    chestStrapPromoLabel_ = detailLabel({12, 6, 276, 54}, ui::Font::bold(13), ui::Color::white(), 3);
    chestStrapPromoButton_ = ui::Button::make(ui::Button::Type::Custom, {90, 62, 120, 32});
    chestStrapPromoButton_->titleLabel().setFont(ui::Font::bold(14));
    chestStrapPromoButton_->setBackgroundImage(ui::Image::named("button_cancel_route.png").stretchable(15, 15));
    chestStrapPromoButton_->setTitleColor(ui::Color::white());
    chestStrapPromoButton_->addTarget([this](ui::Control&) { chestStrapPromoButtonPressed(); }, ui::TouchUpInside);
    chestStrapPromoContentView_->addSubview(chestStrapPromoLabel_);
    chestStrapPromoContentView_->addSubview(chestStrapPromoButton_);
    chestStrapPromoView_->addSubview(chestStrapPromoContentView_);

    // Not a subview of this screen: infoButtonPressed hands it to a controller of its own.
    infoView_ = std::make_shared<ui::View>(view()->bounds());
    infoView_->setBackgroundColor(ui::Color(0.16f, 0.13f, 0.11f, 1));
    // Leaves 50 at the bottom for the close button. With a height of 460, the scroll area ends at
    // 410 and the button runs from 414 to 454.
    infoScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 320, view()->bounds().height() - 50});
    infoContentView_ = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 420});
    infoContentView_->setBackgroundColor(std::nullopt);
    infoViewLabel1_ = detailLabel({20, 20, 280, 130}, ui::Font::system(14), light, 0);
    infoViewLabel2_ = detailLabel({20, 150, 280, 130}, ui::Font::system(14), light, 0);
    infoViewLabel3_ = detailLabel({20, 290, 280, 100}, ui::Font::system(14), light, 0);
    // The labels go into the content view, which joins the scroll view when help is first opened;
    // infoContentPlaced_ records that.
    for (auto* l : {&infoViewLabel1_, &infoViewLabel2_, &infoViewLabel3_}) infoContentView_->addSubview(*l);
    infoView_->addSubview(infoScrollView_);
    infoCloseButton_ = ui::Button::make(ui::Button::Type::Custom, {60, view()->bounds().height() - 46, 200, 40});
    infoCloseButton_->setBackgroundImage(ui::Image::named("button_cancel_route.png").stretchable(15, 15));
    infoCloseButton_->setTitleColor(ui::Color::white());
    infoCloseButton_->addTarget([this](ui::Control&) { hideInfoView(); }, ui::TouchUpInside);
    infoView_->addSubview(infoCloseButton_);

    // Covers the whole screen with a half-transparent black. It is added to the view only after
    // the receiver has been switched on.
    volumeAlertView_ = std::make_shared<ui::View>(view()->bounds());
    volumeAlertView_->setBackgroundColor(ui::Color(0, 0, 0, 0.6f));
    volumeAlertContentView_ = std::make_shared<ui::View>(ui::Rect{30, 90, 260, 190});
    volumeAlertContentView_->setBackgroundColor(ui::Color(0.95f, 0.93f, 0.9f, 1));
    volumeTooLoudHeadline_ = detailLabel({15, 12, 230, 24}, ui::Font::bold(17), ui::Color(0.2f, 0.15f, 0.12f, 1));
    volumeTooLoudHeadline_->setTextAlignment(ui::TextAlignment::Center);
    volumeTooLoudDescription_ = detailLabel({15, 40, 230, 90}, ui::Font::system(14), ui::Color(0.2f, 0.15f, 0.12f, 1), 0);
    volumeTooLoudDescription_->setTextAlignment(ui::TextAlignment::Center);
    volumeTooLoudOKButton_ = ui::Button::make(ui::Button::Type::Custom, {70, 138, 120, 40});
    volumeTooLoudOKButton_->setTitle("OK");
    volumeTooLoudOKButton_->setTitleColor(ui::Color::white());
    volumeTooLoudOKButton_->addTarget([this](ui::Control&) { hideVolumeAlertView(); }, ui::TouchUpInside);
    for (auto* v : {&volumeTooLoudHeadline_, &volumeTooLoudDescription_}) volumeAlertContentView_->addSubview(*v);
    volumeAlertContentView_->addSubview(volumeTooLoudOKButton_);
    volumeAlertView_->addSubview(volumeAlertContentView_);
}

void HeartrateSettingsDetailViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    std::vector<ui::Image> beat;
    // Frames 1 to 4 and back again, so the heart grows and shrinks and the loop closes without a
    // jump. The eight pictures together take kHeartCycleSeconds.
    for (int frame : {1, 2, 3, 4, 4, 3, 2, 1}) beat.push_back(ui::Image::named("heartrate-" + std::to_string(frame) + ".png"));
    heartrateImageView_->setAnimationImages(std::move(beat));
    heartrateImageView_->setAnimationDuration(kHeartCycleSeconds);
    view()->addSubview(heartrateImageView_);
    chestStrapPromoContentView_->setCornerRadius(3);
    volumeAlertContentView_->setCornerRadius(3);
    auto settings = detailSettings();
    switch (type_) {
        case kTypeBluetooth:
            setTitle("Bluetooth");
            onOffSwitch_->setOn(settings && settings->wahooBTLEEnabled());
            onOffInfoLabel_->setText(KVLocalizedString("Enable", "Enable") + " BT Smart");
            // The panel hides the sensor display while Bluetooth is off. Its advertising content
            // is hidden on the next line, so it acts as a plain cover.
            if (!onOffSwitch_->isOn()) placePromoView();
            chestStrapPromoContentView_->setHidden(true);
            break;
        case kTypeAntPlus: {
            setTitle("ANT+");
            // This variant has no setting to switch, so the label gets the room of the hidden
            // switch: from x = 20, a width of 300 reaches the edge at 320.
            onOffSwitch_->setHidden(true);
            onOffInfoLabel_->setText(KVLocalizedString("ANT+ Dongle with Chest Strap", "Do not translate ANT+"));
            const ui::Rect f = onOffInfoLabel_->frame();
            onOffInfoLabel_->setFrame({f.x(), f.y(), 300, f.height()});
            break;
        }
        // Covers the receiver and also any type value without a case of its own.
        default:
            setTitle("Ambrevold");
            onOffSwitch_->setOn(settings && settings->sixtyBeatEnabled());
            onOffInfoLabel_->setText(KVLocalizedString("Enable Ambrevold Receiver", "Enable Ambrevold Receiver"));
            if (!onOffSwitch_->isOn()) placePromoView();
            break;
    }
    // All three plug pictures exist in every variant; these lines leave visible the one that
    // plugImageView returns for the type.
    dongleImageView_->setHidden(type_ != kTypeReceiver);
    wahooDongleImageView_->setHidden(type_ != kTypeAntPlus);
    btleImageView_->setHidden(type_ != kTypeBluetooth);
    // The help text deals with coded channels, which only the receiver variant reports.
    showInfoButton_->setHidden(type_ != kTypeReceiver);
    volumeTooLoudOKButton_->setBackgroundImage(ui::Image::named("button_standard_stretch.png").stretchable(20, 44));
    if (auto sheet = KVStyleSheet::globalStyleSheet()) {
        sheet->styleElementWithStyles(*this, "HeartrateSettingsDetailViewController");
        sheet->styleElementWithStyles(*rePairButton_, "HeartrateSettingsDetailViewController.rePairButton");
    }
    // updateUI merely queues its work, so localizeUI finishes first. The two write to different
    // labels and do not overwrite each other.
    updateUI();
    localizeUI();
}

void HeartrateSettingsDetailViewController::chestStrapPromoButtonPressed() {
    ui::Application::shared().openURL(Tools::shopUrlWithUTMContent("heartrate"));
}

// Puts the panel straight below the switch row: at y = 45 with a height of 120, it reaches down to
// 165. Being added last, it lies over the sensor pictures. No animation is used, as this is the
// starting state of the screen.
void HeartrateSettingsDetailViewController::placePromoView() {
    const ui::Rect f = chestStrapPromoView_->frame();
    chestStrapPromoView_->setFrame({0, switchBackgroundView_->frame().height(), 320, f.height()});
    view()->addSubview(chestStrapPromoView_);
}

// The English sentence is itself the lookup key, so a change to its wording here also needs the
// matching change in the translations. The state text is not set here but in updateUIOnMainThread,
// which looks it up at each refresh.
void HeartrateSettingsDetailViewController::localizeUI() {
    chestStrapPromoLabel_->setText(KVLocalizedString("New! Get Ambrevold heart rate monitor in retail stores or in our shop!",
                                                     "New! Get Ambrevold heart rate monitor in retail stores or in our shop!"));
    chestStrapPromoButton_->setTitle(KVLocalizedString("Get it now", "Get it now"));
    rePairButton_->setTitle(KVLocalizedString("Re-Pair", "Re-Pair"));
    const char* help1 =
        "If you are using the Ambrevold chest strap you can switch between 16 coded and uncoded channels. If you are running "
        "with other people it is important to use different channels to avoid interference. We recommend using a coded "
        "channel whenever possible.";
    const char* help2 =
        "Pressing the button on the front of the chest strap switches between the coded channels. If you press and hold the "
        "button for 5 seconds, it will automatically switch to the uncoded channel. Pressing the button again will switch "
        "back to the encoded channels.";
    const char* help3 =
        "To ensure good contact with your skin you will need to moisten the contacts of the sensor or apply an ECG gel "
        "(available from health stores).";
    infoViewLabel1_->setText(KVLocalizedString(help1, help1));
    infoViewLabel2_->setText(KVLocalizedString(help2, help2));
    infoViewLabel3_->setText(KVLocalizedString(help3, help3));
    infoCloseButton_->setTitle(KVLocalizedString("Done", "Done"));
    volumeTooLoudHeadline_->setText(KVLocalizedString("Warning", "Warning"));
    const char* loud = "Setting a volume above 80% could interfere with heartrate monitoring and lead to wrong pulse data.";
    volumeTooLoudDescription_->setText(KVLocalizedString(loud, loud));
}

void HeartrateSettingsDetailViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Has its counterpart in viewWillDisappear; the two posts have to stay paired, or the effect
    // would outlast this screen.
    platform::NotificationCenter::defaultCenter().post(kNotifyDisableShowSensorDialog, this);
}

void HeartrateSettingsDetailViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    platform::NotificationCenter::defaultCenter().post(kNotifyEnableShowSensorDialog, this);
    // Drops a refresh that is still queued, since there is nothing left on screen to update.
    platform::MainLoop::main().cancelAll(this);
}

// Releases the views so that loadView can build them anew. The null pointers are what the update
// methods test for.
void HeartrateSettingsDetailViewController::viewDidUnload() {
    // The fade ends with its views. If the flag stayed set, startAnimating would return early and
    // the rebuilt views would not fade.
    isAnimating_ = false;
    dongleImageView_.reset(), wahooDongleImageView_.reset(), btleImageView_.reset(), phoneImageView_.reset();
    chestStrapImageView_.reset(), heartrateImageView_.reset();
    currPulseLabel_.reset(), onOffInfoLabel_.reset(), bottomInfoLabel_.reset(), chestStrapPromoLabel_.reset();
    infoViewLabel1_.reset(), infoViewLabel2_.reset(), infoViewLabel3_.reset();
    volumeTooLoudHeadline_.reset(), volumeTooLoudDescription_.reset();
    onOffSwitch_.reset();
    switchBackgroundView_.reset(), chestStrapPromoView_.reset(), chestStrapPromoContentView_.reset(), infoView_.reset();
    infoContentView_.reset(), volumeAlertView_.reset(), volumeAlertContentView_.reset();
    rePairButton_.reset(), showInfoButton_.reset(), connectDisconnectButton_.reset(), chestStrapPromoButton_.reset();
    volumeTooLoudOKButton_.reset(), infoCloseButton_.reset();
    infoScrollView_.reset();
    // The rebuilt content view has to be put into the rebuilt scroll view again.
    infoContentPlaced_ = false;
    setView(nullptr);
}

// ---- the state display ----

void HeartrateSettingsDetailViewController::updateUI() {
    // shared_from_this makes this method unusable in the constructor, where no shared_ptr owns the
    // object yet. The weak pointer lets the queued call find out whether the controller still
    // exists.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    // A delay of 0 still means a later turn of the main loop, so code after a call to updateUI
    // runs before the redraw. Passing this as the owner is what lets cancelAll remove the call.
    platform::MainLoop::main().callAfter(0, this, [weak, this] {
        if (weak.lock()) updateUIOnMainThread();
    });
}

// Redraws the screen for the sensor's present status. Status values outside the known range leave
// the display as it was.
void HeartrateSettingsDetailViewController::updateUIOnMainThread() {
    auto s = sensor();
    if (!s || !phoneImageView_) return;
    const std::int32_t state = s->sensorStatus();
    if (state < KVSensor::kStatusNotConnected || state > KVSensor::kStatusConnected) return;
    const char* strap = "heartrate-strap-blue.png";
    std::string info;
    if (state == KVSensor::kStatusNotConnected) {
        stopAnimating();
        phoneImageView_->setImage(ui::Image::named("heartrate-dongle_disconnected.png"));
        info = KVLocalizedString("You are currently not connected to a chest strap.",
                                 "You are currently not connected to a chest strap.");
    } else if (state == KVSensor::kStatusListening) {
        startAnimating();
        phoneImageView_->setImage(ui::Image::named("heartrate-dongle_connecting.png"));
        info = KVLocalizedString("Searching for chest strap...", "Searching for chest strap...");
    } else {
        // Ends the searching fade, and with it the heart, before the connected look is set. The
        // heart is started further down for that reason; in the other order, it would be stopped
        // again.
        stopAnimating();
        phoneImageView_->setImage(ui::Image::named("heartrate-dongle_connected.png"));
        strap = "heartrate-strap-green.png";
        auto settings = detailSettings();
        const std::int32_t code = settings ? settings->pairedAmbrevoldSensorCode() : 0;
        // ANT+ and Bluetooth report no channel, so they get the plain text and keep the green
        // strap.
        if (type_ != kTypeReceiver) {
            info = KVLocalizedString("You are currently connected to a chest strap.", "You are currently connected to a chest strap.");
        } else if (code == -1) {
            strap = "heartrate-strap-orange.png";
            const char* uncoded =
                "You are currently connected to an uncoded chest strap. We recommend using a coded Ambrevold chest strap if "
                "possible.";
            info = KVLocalizedString(uncoded, uncoded);
        } else {
            std::string format = KVLocalizedString("You are currently connected to a chest strap on channel %d",
                                                   "You are currently connected to a chest strap on channel %d");
            // The number is put in by text replacement, not by a format function: code 7 turns
            // "channel %d" into "channel 7". A translation without the placeholder is shown as it
            // stands.
            if (auto at = format.find("%d"); at != std::string::npos) format.replace(at, 2, std::to_string(code));
            info = format;
        }
        heartrateImageView_->startAnimating();
    }
    chestStrapImageView_->setImage(ui::Image::named(strap));
    // Needed besides stopAnimating, which returns early when no fade is running. After a change
    // from connected to not connected that is the case, and the heart would otherwise go on
    // beating.
    if (state != KVSensor::kStatusConnected) heartrateImageView_->stopAnimating();
    bottomInfoLabel_->setText(info);
    const bool plugged = state != KVSensor::kStatusNotConnected;
    // Moves the plug into the phone, whose picture spans y = 88 to 158. The receiver plug is 23
    // high, so its lower edge goes from 81, clear of the phone, to 90. The dongle comes from below
    // and moves up by 5. Searching counts as plugged in too.
    if (type_ == kTypeReceiver) dongleImageView_->setFrame({20, plugged ? 67.0f : 58.0f, 16, 23});
    if (type_ == kTypeAntPlus) wahooDongleImageView_->setFrame({19, plugged ? 150.0f : 155.0f, 30, 13});
    updateHeartrateUI();
}

void HeartrateSettingsDetailViewController::updateHeartrateUI() {
    // The label is gone after viewDidUnload and does not exist before loadView, while pulse
    // notifications may still arrive.
    if (!currPulseLabel_) return;
    auto s = sensor();
    const int pulse = s ? static_cast<int>(s->currentSensorValue()) : 0;
    // A number is shown only for a connected sensor with a value other than 0. Until the first
    // reading arrives, and after the connection is lost, the label shows a dash.
    if (s && s->sensorStatus() == KVSensor::kStatusConnected && pulse != 0)
        currPulseLabel_->setText(std::to_string(pulse));
    else
        currPulseLabel_->setText("-");
}

// Fades the plug and the strap in and out for as long as the search lasts. The flag keeps repeated
// refreshes in the listening state from starting the fade anew.
void HeartrateSettingsDetailViewController::startAnimating() {
    if (isAnimating_) return;
    ui::ImageView* plug = plugImageView();
    // Returns without setting the flag, so a later call can still start the fade once the views
    // exist.
    if (!plug || !chestStrapImageView_) return;
    ui::AnimationOptions options;
    options.repeatCount = ui::AnimationOptions::kRepeatForever;
    options.autoreverse = true;
    auto strap = chestStrapImageView_;
    ui::Animation::animate(kFadeSeconds, 0, options, [plug, strap] {
        plug->setAlpha(kFadeAlpha);
        strap->setAlpha(kFadeAlpha);
    });
    isAnimating_ = true;
}

// Does nothing unless a fade is running. Otherwise it brings plug and strap back to full opacity
// and stops the heart as well.
void HeartrateSettingsDetailViewController::stopAnimating() {
    if (!isAnimating_) return;
    ui::ImageView* plug = plugImageView();
    ui::AnimationOptions options;
    options.beginFromCurrentState = true;
    auto strap = chestStrapImageView_;
    // A new animation of the same property ends the endless fade.
    ui::Animation::animate(0, 0, options, [plug, strap] {
        // The views are tested inside the block, because stopping has to work even when one of
        // them is missing.
        if (plug) plug->setAlpha(1);
        if (strap) strap->setAlpha(1);
    });
    isAnimating_ = false;
    if (heartrateImageView_) heartrateImageView_->stopAnimating();
}

// ---- actions ----

void HeartrateSettingsDetailViewController::onOffSwitchChanged() {
    const bool on = onOffSwitch_->isOn();
    // Kept only once it is on the disk: a switch that did not reach it goes back, told why.
    const char* key = type_ == kTypeBluetooth ? "wahooBTLEEnabled" : type_ == kTypeReceiver ? "sixtyBeatEnabled" : nullptr;
    auto settings = detailSettings();
    if (key && settings) {
        // Taken before the setter runs, because keepSavedSettings needs the old value to compare
        // with or return to.
        const platform::Dictionary before = currentSettingValues({{key, {}}});
        if (type_ == kTypeBluetooth) settings->setWahooBTLEEnabled(on);
        else settings->setSixtyBeatEnabled(on);
        if (auto* app = dynamic_cast<FennowlarkSettings*>(settings.get())) {
            app->saveToUserDefaults();
            // An empty text means that the setting was kept. Otherwise the switch goes back to its
            // former position and the method ends here, so the panel does not move and no
            // notification goes out.
            if (const std::string why = keepSavedSettings(this, before); !why.empty()) {
                onOffSwitch_->setOn(!on, true);
                makeSettingNotSavedAlert(why)->show();
                return;
            }
        }
    }
    // Held by a shared pointer of its own, so the panel outlives viewDidUnload while an animation
    // still uses it.
    auto promo = chestStrapPromoView_;
    const float h = promo->frame().height();
    ui::AnimationOptions easeOut;
    easeOut.curve = ui::AnimationCurve::EaseOut;
    if (on) {
        // Slides the panel down by its own height: from y = 45 with a height of 120, it goes to
        // 165. The completion block then takes it out of the view.
        const ui::Rect f = promo->frame();
        std::weak_ptr<ui::ViewController> weak = shared_from_this();
        ui::Animation::animate(
            kSlideSeconds, 0, easeOut, [promo, f, h] { promo->setFrame({f.x(), f.y() + h, f.width(), f.height()}); },
            [promo, weak, this](bool) {
                promo->removeFromSuperview();
                // By the time the slide ends, the controller or its views may be gone. The volume
                // warning concerns the receiver alone.
                if (!weak.lock() || type_ != kTypeReceiver || !volumeAlertView_) return;
                auto alert = volumeAlertView_;
                // Set before the view is added, so that the warning fades in instead of flashing
                // up at full strength.
                alert->setAlpha(0);
                view()->addSubview(alert);
                ui::Animation::animate(kSlideSeconds, [alert] { alert->setAlpha(1); });
            });
    } else {
        // The reverse of the slide above: the panel starts one panel height below its resting
        // place and moves up into it.
        promo->setFrame({0, h + kPromoRestY, 320, h});
        view()->addSubview(promo);
        ui::Animation::animate(kSlideSeconds, 0, easeOut, [promo, h] { promo->setFrame({0, kPromoRestY, 320, h}); });
    }
    // Reached only if saving did not fail, so listeners that read the setting find the new value.
    if (type_ == kTypeBluetooth) platform::NotificationCenter::defaultCenter().post(kNotifySettingsData, this);
    else if (type_ == kTypeReceiver) platform::NotificationCenter::defaultCenter().post(kNotifySixtyBeatEnabledChanged, this);
}

void HeartrateSettingsDetailViewController::rePairButtonPressed() {
    auto hub = KVSensorModule::sharedKVSensorModule();
    // Stays null for the receiver, which has no stored pairings to clear on this path; the reset
    // below is then skipped and counts as successful.
    auto wahoo = hub && type_ != kTypeReceiver ? hub->wahooListener() : nullptr;
    // Pairings the disk still holds stay: the strap and its heart stay as they are, told why.
    if (const std::string why = wahoo ? wahoo->resetPairedSensors() : std::string(); !why.empty()) {
        makeUnpairNotSavedAlert(why)->show();
        return;
    }
    chestStrapImageView_->setImage(ui::Image::named("heartrate-strap-blue.png"));
    heartrateImageView_->stopAnimating();
    // The receiver starts a new pairing run, whereas the other two types have already had their
    // pairings cleared above.
    if (hub && type_ == kTypeReceiver)
        if (auto receiver = hub->ambrevoldListener()) receiver->startPairing();
    // The refresh is queued, so the fade starts at once as an immediate answer to the tap. The
    // refresh then reads the real status and ends the fade again if the sensor is not searching.
    updateUI();
    startAnimating();
}

void HeartrateSettingsDetailViewController::infoButtonPressed() {
    // Done once for each set of views; the flag stops later taps from adding the content again.
    if (!infoContentPlaced_) {
        infoScrollView_->addSubview(infoContentView_);
        // Without a content size, the scroll view would not scroll. The content is 420 high and
        // may be taller than the scroll area.
        infoScrollView_->setContentSize({320, infoContentView_->frame().height()});
        infoContentPlaced_ = true;
    }
    // A new controller is made for each opening, but it shows the same infoView_, so the texts do
    // not have to be set again.
    auto help = std::make_shared<ui::ViewController>("HeartrateSettingsInfo");
    help->setView(infoView_);
    presentViewController(help, true);
}

void HeartrateSettingsDetailViewController::hideInfoView() {
    // The help page only: a second tap on its close button leaves this screen where it is.
    if (auto* help = presentedViewController()) help->dismissViewController(true);
}

void HeartrateSettingsDetailViewController::hideVolumeAlertView() {
    auto alert = volumeAlertView_;
    // The view is removed only after the fade has ended, as it would vanish at once otherwise. The
    // shared pointer in both blocks keeps it alive until then, and the next showing sets its
    // opacity to 0 again.
    ui::Animation::animate(kSlideSeconds, [alert] { alert->setAlpha(0); }, [alert](bool) { alert->removeFromSuperview(); });
}
