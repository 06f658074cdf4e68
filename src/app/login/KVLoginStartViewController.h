/*
 * Declares a screen that is configured from outside, through its public images and flags, before
 * its view loads. Loading the view creates the controls, which the accessors then expose to
 * styling and other callers. Button handlers pass each choice to a delegate that the screen does
 * not own.
 */
#pragma once
// The first screen of the login module: "Sign up with Facebook", "Sign up with Email",
// "I have an Account" and "Remind Me Later", each reported to the module. Main thread only.
#include <memory>

#include "app/elements/KVLargeButton.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

// A forward declaration is enough, as the header only holds and hands out a shared_ptr to the
// model.
class KVLoginUserModel;

// Receives the user's choice. The three start calls arrive during the tap itself, while
// laterButtonWasClicked comes from a task posted to the main loop.
class KVLoginStartViewControllerDelegate {
public:
    virtual ~KVLoginStartViewControllerDelegate() = default;
    virtual void startFacebookRegisterProcess() = 0;
    virtual void startEmailRegisterProcess() = 0;
    virtual void startLoginProcess() = 0;
    virtual void laterButtonWasClicked() = 0;
};

class KVLoginStartViewController : public ui::ViewController {
public:
    KVLoginStartViewController(std::shared_ptr<KVLoginUserModel> userModel, const std::string& nibName);
    std::string className() const override { return "KVLoginStartViewController"; }

    void setRegisterDelegate(std::weak_ptr<KVLoginStartViewControllerDelegate> d) { registerDelegate_ = std::move(d); }
    const std::shared_ptr<KVLoginUserModel>& userModel() const { return userModel_; }

    // viewDidLoad hands these images to the views it builds, so they must be assigned before that.
    ui::Image titleImage;
    ui::Image bigButtonBackgroundImageNormal;
    ui::Image bigButtonBackgroundImagePressed;
    ui::Image facebookIconImage;
    ui::Image emailIconImage;
    ui::Image loginIconImage;
    bool hideLinesBetweenBigButtons = true;
    bool hideRemindMeLaterButton = false;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void registerFacebookButtonClicked();
    void registerEmailButtonClicked();
    void loginButtonButtonClicked();
    // The module may finish at once when the terms were accepted before: the spinner says so.
    void laterButtonClicked();

    // Every accessor from here on returns a null pointer until viewDidLoad has run.
    const std::shared_ptr<ui::ImageView>& titleImageView() const { return titleImageView_; }
    const std::shared_ptr<KVLargeButton>& fbButton() const { return fbButton_; }
    const std::shared_ptr<KVLargeButton>& emailButton() const { return emailButton_; }
    const std::shared_ptr<KVLargeButton>& lgButton() const { return lgButton_; }
    const std::shared_ptr<ui::View>& separator1() const { return separator1_; }
    const std::shared_ptr<ui::View>& separator2() const { return separator2_; }
    const std::shared_ptr<ui::Button>& ltButton() const { return ltButton_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }

private:
    void applyStyles();

    std::shared_ptr<KVLoginUserModel> userModel_;
    // Weak, so the screen does not keep its delegate alive; each use has to lock it first.
    std::weak_ptr<KVLoginStartViewControllerDelegate> registerDelegate_;
    std::shared_ptr<ui::ImageView> titleImageView_;
    // Despite their names these are plain views that only reserve the rows; the tappable tiles
    // inside them are fbButton_, emailButton_ and lgButton_.
    std::shared_ptr<ui::View> registerFacebookButton_, registerEmailButton_, loginButton_;
    std::shared_ptr<ui::View> separator1_, separator2_;
    std::shared_ptr<KVLargeButton> fbButton_, emailButton_, lgButton_;
    std::shared_ptr<ui::Button> ltButton_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
};
