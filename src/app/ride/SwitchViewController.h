#pragma once
// The root screen once a rider is known: five tabs (ride, History, Routes, Offline Map,
// Settings), the slide-to-pause bar laid over the tab bar while a ride runs, tab switches asked
// for by notification, the tab bar sliding out and in for the full-screen map, the loading
// overlay of a resumed competition ride, and the question about rides of the offline user.
// Whenever its view loads it posts "kNotifyCheckForOpenSessionNow" and, the first time in the
// process, "kNotifyAppStarted".
#include <memory>

#include "app/ride/TransparentTouchView.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/ViewController.h"

class MainViewController;
class HistoryViewSessionController;

class SwitchViewController : public ui::ViewController,
                             public TouchDelegate,
                             public ui::AlertViewDelegate,
                             public ui::TabBarControllerDelegate {
public:
    // The slide: the knob's right edge stops here; a release beyond it pauses the ride.
    static constexpr float kSlideEnd = 271;
    static constexpr float kBarHeight = 49;

    SwitchViewController();
    ~SwitchViewController() override;
    std::string className() const override { return "SwitchViewController"; }
    // Makes the interface-file name "SwitchViewController" build this screen.
    static void registerLayout();

    void loadView() override;
    void viewDidLoad() override;
    void localizeUI();
    void registerNotifications();
    void updateTabBarIfNecessary();

    void switchToActivityTab();
    void switchToCurrentSessionTab();
    void switchToSettingsTab();

    bool shouldSelectViewController(ui::TabBarController& tabs, ui::ViewController& vc) override;
    void didSelectViewController(ui::TabBarController& tabs, ui::ViewController& vc) override;

    void showPauseSlider();
    void removePauseSlider();
    bool isPauseSliderShown() const { return lockView_ && lockView_->superview(); }

    // The slide (coordinates in touchView).
    void touchesBegan(const ui::Touches& touches) override;
    void touchesMoved(const ui::Touches& touches) override;
    void touchesEnded(const ui::Touches& touches) override;
    bool slideAnimation() const { return slideAnimation_; }

    void hideTabBar();
    void showTabBar();
    void startLoading();
    void stopLoading();
    void updateCompleted();
    void loadSettingsViewControllerDelegateIfNeeded();
    bool hasSettingsDelegate() const { return settingsDelegateLoaded_; }

    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;

    ui::TabBarController& mainTabBarController() { return *mainTabBarController_; }
    const std::shared_ptr<MainViewController>& mainViewController() const { return mainViewController_; }
    const std::shared_ptr<HistoryViewSessionController>& historyViewController() const { return history_; }
    ui::View& lockView() { return *lockView_; }
    TransparentTouchView& touchView() { return *touchView_; }
    ui::ImageView& slideImage() { return *slideImage_; }
    ui::Label& slideLabel() { return *slideLabel_; }
    ui::View& loadingView() { return *loadingView_; }
    // The open question about rides of the offline user, or null.
    const std::shared_ptr<ui::AlertView>& ownershipAlert() const { return ownershipAlert_; }

private:
    template <class T> std::weak_ptr<T> weakAs() {
        return std::shared_ptr<T>(shared_from_this(), static_cast<T*>(this));
    }
    void buildSlideBar();
    void buildLoadingView();

    std::shared_ptr<ui::TabBarController> mainTabBarController_;
    std::shared_ptr<MainViewController> mainViewController_;
    std::shared_ptr<HistoryViewSessionController> history_;
    std::shared_ptr<ui::NavigationController> historyNavigationController_;
    std::shared_ptr<ui::NavigationController> settingsNavigationController_;
    std::shared_ptr<ui::View> lockView_;
    std::shared_ptr<TransparentTouchView> touchView_;
    std::shared_ptr<ui::ImageView> slideImage_;
    std::shared_ptr<ui::Label> slideLabel_, arrowLabel_;
    std::shared_ptr<ui::View> loadingView_;
    std::shared_ptr<ui::Label> loadingLabel_;
    std::shared_ptr<ui::AlertView> ownershipAlert_;
    bool slideAnimation_ = false;
    bool routesTabAdded_ = false;
    bool settingsDelegateLoaded_ = false;
    platform::ObserverBag observers_;
};
