#pragma once
// The screen on which the rider watches the heart-rate, wheel-speed and cadence sensors of the
// fitness-sensor listener: whether the connection hardware (the ANT+ dongle, or Bluetooth
// Smart) is ready, each sensor's state as a picture that pulses while it is not connected, a
// sensor's id and signal strength in a tip, forgetting every pairing, and (Bluetooth variant)
// switching Bluetooth Smart on or off. It pairs nothing itself: the listener searches and
// connects on its own and the screen shows what it reports.
//
// Opened by class name ("SensorSettingsViewController", the ANT+ variant;
// "SensorSettingsViewController.BTSmart" the Bluetooth one) or made with a variant.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "app/elements/KVPopTipView.h"
#include "framework/sensors/KVSensor.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Switch.h"
#include "ui/ViewController.h"

class KVWahooSensorListener;

class SensorSettingsViewController : public ui::ViewController, public ui::ScrollViewDelegate {
public:
    static constexpr int kTypeAntPlus = 0;
    static constexpr int kTypeBluetoothSmart = 1;
    static constexpr int kTagHeartrate = 1, kTagSpeed = 2, kTagCadence = 3;
    static constexpr double kBlinkSeconds = 0.7;
    static constexpr float kBlinkButtonAlpha = 0.3f;
    static constexpr float kBlinkDongleAlpha = 0.6f;
    static constexpr double kWheelSizeHintDelaySeconds = 1.0;
    static inline const ui::Color kTipColor{65 / 255.0f, 46 / 255.0f, 34 / 255.0f, 1.0f};

    static void registerLayout();

    explicit SensorSettingsViewController(int viewControllerType = kTypeAntPlus);
    ~SensorSettingsViewController() override;
    std::string className() const override { return "SensorSettingsViewController"; }

    int viewControllerType() const { return viewControllerType_; }
    bool shouldBePresentedModal() const { return shouldBePresentedModal_; }
    void setShouldBePresentedModal(bool on) { shouldBePresentedModal_ = on; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidUnload();

    // Actions.
    void sensorPressed(ui::Button& sender);
    void unpairAllSensors();
    void bluetoothSmartToggleSwitchChanged();
    void scrollViewDidScroll(ui::ScrollView& sv) override;

    void updateStateForSensor(const std::shared_ptr<KVSensor>& sensor);
    void updateAllSensors();
    void updateHardwareConnectorView();
    void startAnimating();
    bool isAnimating() const { return isAnimating_; }

    // For the settings tab and tests.
    const std::shared_ptr<KVSensor>& heartrateSensor() const { return heartrateSensor_; }
    const std::shared_ptr<KVSensor>& speedSensor() const { return speedSensor_; }
    const std::shared_ptr<KVSensor>& cadenceSensor() const { return cadenceSensor_; }
    ui::Button& heartrateButtonTop() { return *heartrateButtonTop_; }
    ui::Button& speedButtonTop() { return *speedButtonTop_; }
    ui::Button& cadenceButtonTop() { return *cadenceButtonTop_; }
    ui::Button& unpairAllButton() { return *unpairAllButton_; }
    ui::Label& heartrateLabel() { return *heartrateLabel_; }
    ui::Label& speedLabel() { return *speedLabel_; }
    ui::Label& cadenceLabel() { return *cadenceLabel_; }
    ui::Label& infoLabel() { return *infoLabel_; }
    ui::ImageView& isDongleConnectedImageView() { return *isDongleConnectedImageView_; }
    ui::ImageView& dongleImageView() { return *dongleImageView_; }
    ui::ImageView& isBluetoothConnectedImageView() { return *isBluetoothConnectedImageView_; }
    ui::View& antPlusStateView() { return *antPlusStateView_; }
    ui::View& bluetoothStateView() { return *bluetoothStateView_; }
    ui::View& btleSettingsView() { return *btleSettingsView_; }
    ui::Switch& btleStateToggleSwitch() { return *btleStateToggleSwitch_; }
    ui::ScrollView& scrollView() { return *scrollView_; }
    ui::View& contentView() { return *contentView_; }
    const std::shared_ptr<KVPopTipView>& currentlyVisiblePTView() const { return currentlyVisiblePTView_; }
    const std::shared_ptr<KVPopTipView>& wheelsizeHinteView() const { return wheelsizeHinteView_; }
    ui::Button* lastPressedSensorButton() const { return lastPressedSensorButton_; }

private:
    std::shared_ptr<KVWahooSensorListener> listener() const;
    bool isHardwareReady() const;
    bool isBluetoothAdapterMissing() const;
    void animationStep(const std::string& finishedName, int chain);
    void showWheelSizeHint();
    void wheelSizeHintDismissed();
    void dismissSensorTip();
    void localizeUI();
    void registerNotifications();

    int viewControllerType_;
    bool shouldBePresentedModal_ = false;
    bool isAnimating_ = false;
    bool stopAnimation_ = false;
    bool adapterMissingShown_ = false;  // the hint line was brought into view for it
    int blinkChain_ = 0;  // a new loop ignores the ends of the last one's animations
    std::shared_ptr<KVSensor> heartrateSensor_, speedSensor_, cadenceSensor_;
    std::shared_ptr<KVPopTipView> currentlyVisiblePTView_, wheelsizeHinteView_;
    ui::Button* lastPressedSensorButton_ = nullptr;

    std::shared_ptr<ui::Label> heartrateLabel_, cadenceLabel_, speedLabel_, infoLabel_, btleStateToggleInfoLabel_;
    std::shared_ptr<ui::Button> heartrateButtonTop_, speedButtonTop_, cadenceButtonTop_, unpairAllButton_;
    std::shared_ptr<ui::ImageView> isDongleConnectedImageView_, dongleImageView_, isBluetoothConnectedImageView_;
    std::shared_ptr<ui::View> antPlusStateView_, bluetoothStateView_, btleSettingsView_, contentView_;
    std::shared_ptr<ui::Switch> btleStateToggleSwitch_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    platform::ObserverBag observers_;
};
