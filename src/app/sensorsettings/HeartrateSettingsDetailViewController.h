#pragma once
// Connecting one kind of heart-rate receiver (0 the headset-jack receiver, 1 an ANT+ dongle,
// 2 Bluetooth Smart): its switch, re-pairing, a picture of phone, receiver and strap that
// shows the connection state, the live pulse, the receiver's channel help and the loud-volume
// warning, and the strap promotion while the receiver is switched off. The state follows the
// sensor notifications from creation to release. Opened by class name
// ("HeartrateSettingsDetailViewController" the receiver; ".ANTPlus" and ".BTSmart" the others).
// Main thread only.
#include <memory>
#include <string>

#include "framework/sensors/KVSensor.h"
#include "platform/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ScrollView.h"
#include "ui/Switch.h"
#include "ui/ViewController.h"

class HeartrateSettingsDetailViewController : public ui::ViewController {
public:
    static constexpr int kTypeReceiver = 0, kTypeAntPlus = 1, kTypeBluetooth = 2;
    static constexpr double kHeartCycleSeconds = 0.7;
    static constexpr double kFadeSeconds = 0.6;
    static constexpr float kFadeAlpha = 0.3f;
    static constexpr double kSlideSeconds = 0.7;
    static constexpr float kPromoRestY = 45;

    static void registerLayout();
    explicit HeartrateSettingsDetailViewController(int type = kTypeReceiver);
    ~HeartrateSettingsDetailViewController() override;
    std::string className() const override { return "HeartrateSettingsDetailViewController"; }
    int type() const { return type_; }
    bool isAnimating() const { return isAnimating_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload();

    // Actions.
    void onOffSwitchChanged();
    void rePairButtonPressed();
    // "Get it now" under the promotion: the maker's shop.
    void chestStrapPromoButtonPressed();
    void infoButtonPressed();
    void hideInfoView();
    void hideVolumeAlertView();

    // Queued on the main loop, so it runs after the current event.
    void updateUI();
    void updateUIOnMainThread();
    void updateHeartrateUI();
    void startAnimating();
    void stopAnimating();

    ui::ImageView& dongleImageView() { return *dongleImageView_; }
    ui::ImageView& wahooDongleImageView() { return *wahooDongleImageView_; }
    ui::ImageView& btleImageView() { return *btleImageView_; }
    ui::ImageView& phoneImageView() { return *phoneImageView_; }
    ui::ImageView& chestStrapImageView() { return *chestStrapImageView_; }
    ui::ImageView& heartrateImageView() { return *heartrateImageView_; }
    ui::Label& currPulseLabel() { return *currPulseLabel_; }
    ui::Label& bottomInfoLabel() { return *bottomInfoLabel_; }
    ui::Label& onOffInfoLabel() { return *onOffInfoLabel_; }
    ui::Switch& onOffSwitch() { return *onOffSwitch_; }
    ui::Button& rePairButton() { return *rePairButton_; }
    ui::Button& chestStrapPromoButton() { return *chestStrapPromoButton_; }
    ui::Button& showInfoButton() { return *showInfoButton_; }
    ui::View& chestStrapPromoView() { return *chestStrapPromoView_; }
    ui::View& volumeAlertView() { return *volumeAlertView_; }
    ui::View& infoView() { return *infoView_; }

private:
    std::shared_ptr<KVSensor> sensor() const;
    ui::ImageView* plugImageView() const;
    void placePromoView();
    void localizeUI();

    int type_;
    bool isAnimating_ = false;
    bool infoContentPlaced_ = false;
    platform::ObserverBag observers_;
    std::shared_ptr<ui::ImageView> dongleImageView_, wahooDongleImageView_, btleImageView_, phoneImageView_,
        chestStrapImageView_, heartrateImageView_;
    std::shared_ptr<ui::Label> currPulseLabel_, onOffInfoLabel_, bottomInfoLabel_, chestStrapPromoLabel_, infoViewLabel1_,
        infoViewLabel2_, infoViewLabel3_, volumeTooLoudHeadline_, volumeTooLoudDescription_;
    std::shared_ptr<ui::Switch> onOffSwitch_;
    std::shared_ptr<ui::View> switchBackgroundView_, chestStrapPromoView_, chestStrapPromoContentView_, infoView_,
        infoContentView_, volumeAlertView_, volumeAlertContentView_;
    std::shared_ptr<ui::Button> rePairButton_, showInfoButton_, connectDisconnectButton_, chestStrapPromoButton_,
        volumeTooLoudOKButton_, infoCloseButton_;
    std::shared_ptr<ui::ScrollView> infoScrollView_;
};
