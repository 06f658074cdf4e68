/*
 * Declares a screen whose texts and button action hang on one state value, and the notification
 * names that tie it to the handler. Two names carry requests out, and four bring back success or
 * failure for each of them. The views are created in loadView, so the accessors return null
 * pointers before that.
 */
#pragma once
// Whether the account is linked with the partner service, with one button: log in (offline
// user), connect, or disconnect. It asks the handler by notification and follows its answers.
// Main thread only.
#include <memory>

#include "platform/NotificationCenter.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class KVUMyFitnessPalViewController : public ui::ViewController {
public:
    static constexpr const char* kNotifyConnectToMyFitnessPal = "kNotifyConnectToMyFitnessPal";
    static constexpr const char* kNotifyDisconnectFromMyFitnessPal = "kNotifyDisconnectFromMyFitnessPal";
    // ConnectFailed also covers the case where the partner could not be asked at all, so a connect
    // request may be answered before any server is involved.
    static constexpr const char* kNotifyMyFitnesPalConnectSuccess = "kNotifyMyFitnesPalConnectSuccess";
    static constexpr const char* kNotifyMyFitnesPalConnectFailed = "kNotifyMyFitnesPalConnectFailed";
    static constexpr const char* kNotifyMyFitnesPalDisconnectSuccess = "kNotifyMyFitnesPalDisconnectSuccess";
    static constexpr const char* kNotifyMyFitnesPalDisconnectFailed = "kNotifyMyFitnesPalDisconnectFailed";
    // Decides what a tap does: log out to reach the login, connect, or disconnect.
    enum State { kNotLoggedIn = 0, kNotConnected = 1, kConnected = 2 };
    static constexpr float kButtonGap = 20;     // points below the description
    // Sits 12 points below the button's top edge, which places the 20-point spinner within the
    // 48-point button.
    static constexpr float kIndicatorGap = 32;  // points below the description
    // The same inset on all four sides keeps the corners of the button picture unstretched.
    static constexpr float kButtonCapInset = 24;

    KVUMyFitnessPalViewController() : ui::ViewController("KVUMyFitnessPalViewController") {}
    std::string className() const override { return "KVUMyFitnessPalViewController"; }
    static void registerLayout();

    void loadView() override;
    void viewDidLoad() override;
    void updateUI();
    void switchToViewState(int state);
    void connectToMyFitnessPal();
    void mfpConnected(bool connected);
    int state() const { return state_; }

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<ui::Button>& connectButton() const { return connectButton_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }

private:
    int state_ = kNotLoggedIn;
    std::shared_ptr<ui::Label> titleLabel_, descriptionLabel_;
    std::shared_ptr<ui::Button> connectButton_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
    std::shared_ptr<ui::ImageView> bgImageView_;
    platform::ObserverBag observers_;
};
