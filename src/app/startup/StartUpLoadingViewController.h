#pragma once
// The splash screen: background picture, the logo sliding to its place, "Starting ..." and a
// spinner while the start-up work runs. It posts "kNotifyLoadingViewLoaded" once it has loaded
// (on the next pass of the main loop) and "kNotifyLoadingViewFinished" when both the start-up
// work and its logo animation are done, whichever comes last.
#include <memory>
#include <mutex>

#include "ui/ActivityIndicatorView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

class StartUpLoadingViewController : public ui::ViewController {
public:
    StartUpLoadingViewController();
    std::string className() const override { return "StartUpLoadingViewController"; }
    // Makes the interface-file name "StartUpLoadingViewController" build this screen.
    static void registerLayout();

    const std::shared_ptr<ui::Label>& loadingLabel() const { return loadingLabel_; }
    const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicator() const { return activityIndicator_; }
    const std::shared_ptr<ui::Label>& serverLabel() const { return serverLabel_; }
    const std::shared_ptr<ui::ImageView>& logoImageView() const { return logoImageView_; }
    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }

    bool appStartUpFinished() const { return appStartUpFinished_; }
    void setAppStartUpFinished(bool on) { appStartUpFinished_ = on; }
    bool animationFinished() const { return animationFinished_; }
    void setAnimationFinished(bool on) { animationFinished_ = on; }

    void notifyStartUp();
    void animationDidFinish();
    void appStartUpDidFinish();

    void loadView() override;
    void viewDidLoad() override;

    // The layout the interface file gives (the logo's origin; the indicator starts invisible).
    static constexpr float kLogoX = 28, kLogoY = 229;
    static constexpr double kLogoDuration = 1.0;

private:
    std::shared_ptr<ui::Label> loadingLabel_, serverLabel_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
    std::shared_ptr<ui::ImageView> logoImageView_, backgroundImageView_;
    bool appStartUpFinished_ = false, animationFinished_ = false;
    std::recursive_mutex lock_;
};
