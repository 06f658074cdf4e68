#include <gtest/gtest.h>

#include "app/startup/StartUpLoadingViewController.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "ui/Animation.h"
#include "ui/ControllerRegistry.h"
#include "ui/ImageLibrary.h"
#include "ui/Screen.h"

namespace {
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        ui::Animation::resetAll();
        ui::Screen::main().setTall(false);
        auto& nc = platform::NotificationCenter::defaultCenter();
        for (const char* name : {"kNotifyLoadingViewLoaded", "kNotifyLoadingViewFinished"})
            tokens.push_back(nc.addObserver(name, nullptr, [this](const platform::Notification& n) { posted.push_back(n.name); }));
        StartUpLoadingViewController::registerLayout();
        splash = std::static_pointer_cast<StartUpLoadingViewController>(
            ui::ControllerRegistry::shared().make("StartUpLoadingViewController"));
    }
    void TearDown() override {
        ui::Screen::main().setTall(false);
        ui::Animation::resetAll();
        platform::MainLoop::main().reset();
    }
    void reportStartUpDone() {
        splash->setAppStartUpFinished(true);
        splash->appStartUpDidFinish();
    }
    static void advance(double s) { platform::MainLoop::main().advance(s); }
    std::vector<platform::ObserverToken> tokens;
    std::vector<std::string> posted;
    std::shared_ptr<StartUpLoadingViewController> splash;
};
}  // namespace

TEST_F(SplashTest, LoadedIsPostedOnTheNextPassAndTheLogoSlidesUp) {
    ASSERT_NE(splash, nullptr);
    splash->view();
    EXPECT_TRUE(posted.empty());
    platform::MainLoop::main().runUntilIdle();
    EXPECT_EQ(posted, std::vector<std::string>{"kNotifyLoadingViewLoaded"});
    EXPECT_EQ(splash->loadingLabel()->text(), "Starting ...");
    EXPECT_TRUE(splash->serverLabel()->isHidden());
    EXPECT_TRUE(splash->activityIndicator()->isAnimating());
    EXPECT_EQ(splash->logoImageView()->frame(), (ui::Rect{StartUpLoadingViewController::kLogoX, 40, 264, 21}));
    EXPECT_EQ(splash->activityIndicator()->presentationAlpha(), 0);
    advance(0.8);
    EXPECT_GT(splash->activityIndicator()->presentationAlpha(), 0);
    advance(0.2);
    EXPECT_EQ(splash->activityIndicator()->presentationAlpha(), 1);
}

TEST_F(SplashTest, WorkDoneBeforeTheAnimationFinishesWhenTheAnimationEnds) {
    splash->view();
    advance(0.5);
    reportStartUpDone();
    EXPECT_EQ(posted, std::vector<std::string>{"kNotifyLoadingViewLoaded"});
    advance(0.5);
    EXPECT_EQ(posted, (std::vector<std::string>{"kNotifyLoadingViewLoaded", "kNotifyLoadingViewFinished"}));
    advance(5);
    EXPECT_EQ(posted.size(), 2u);  // once per launch
}

TEST_F(SplashTest, WorkDoneAfterTheAnimationFinishesAtOnce) {
    splash->view();
    advance(StartUpLoadingViewController::kLogoDuration);
    EXPECT_TRUE(splash->animationFinished());
    EXPECT_EQ(posted.size(), 1u);
    reportStartUpDone();
    EXPECT_EQ(posted.back(), "kNotifyLoadingViewFinished");
}

TEST_F(SplashTest, TheTallPhoneGetsItsOwnBackground) {
    ui::ImageLibrary::shared().registerImage(ui::Image("background_start-568h@2x", {320, 568}, 2));
    ui::ImageLibrary::shared().registerImage(ui::Image("background_start.png", {320, 480}, 2));
    splash->view();
    EXPECT_EQ(splash->backgroundImageView()->image().name(), "background_start.png");
    ui::Screen::main().setTall(true);
    auto tall = std::make_shared<StartUpLoadingViewController>();
    tall->view();
    EXPECT_EQ(tall->backgroundImageView()->image().name(), "background_start-568h@2x");
    ui::ImageLibrary::shared().clear();
}
