#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/promo/CrossPromoViewController.h"
#include "app/promo/PromoAnalytics.h"
#include "app/promo/PromoLinks.h"
#include "platform/MainLoop.h"
#include "support/WindowTouches.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace {

class CrossPromo : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        ui::Application::shared().clearOpenedURLs();
        promo::setEventSink([this](const std::string& name, const promo::EventParameters& p) {
            events.push_back(name + (p.count("App") ? "/" + p.at("App") : ""));
        });
        screen = std::make_shared<CrossPromoViewController>();
        screen->view();
    }
    void TearDown() override {
        for (auto& alert : ui::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        ui::Application::shared().resetForTests();
        promo::setEventSink(nullptr);
        platform::MainLoop::main().reset();
    }
    std::vector<std::string> events;
    std::shared_ptr<CrossPromoViewController> screen;
};

TEST_F(CrossPromo, TextsAndEntrance) {
    EXPECT_EQ(screen->proAppsLabel()->text(), "Get our premium apps now.");
    EXPECT_FALSE(screen->advertiseLabel()->text().empty());
    ASSERT_EQ(screen->buttons().size(), 2u);
    for (const auto& b : screen->buttons()) EXPECT_EQ(b->titleForState(ui::StateNormal), "Download");

    const float y = screen->logoImageView()->center().y;
    screen->viewDidAppear(true);
    EXPECT_EQ(events, std::vector<std::string>{"CrossPromo.Opened"});
    platform::MainLoop::main().advance(0.8);
    EXPECT_FLOAT_EQ(screen->logoImageView()->center().x, screen->view()->center().x);
    EXPECT_FLOAT_EQ(screen->logoImageView()->center().y, y);
    EXPECT_FALSE(screen->shouldAutorotate());
}

TEST_F(CrossPromo, ImageAndDownloadButtonsOpenTheSamePage) {
    screen->proAppButton1()->simulateTap();
    screen->proAppDownloadButton1()->simulateTap();
    auto urls = ui::Application::shared().openedURLs();
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], urls[1]);
    const auto& app = CrossPromoViewController::promotionTable()[1];
    EXPECT_EQ(urls[0], promo::downloadAppUrlWithAppUrlSuffixUTMCampaignAndUTMContent(app.storePathSuffix,
                                                                                     "cross_promo_v1",
                                                                                     "cross_promo_page"));
    EXPECT_NE(urls[0].find("utm_campaign=cross_promo_v1&utm_content=cross_promo_page"), std::string::npos);
    const std::string key = app.key;
    EXPECT_EQ(events, (std::vector<std::string>{"CrossPromo." + key + ".Clicked", "CrossPromo.Clicked/" + key,
                                                "CrossPromo." + key + ".Clicked", "CrossPromo.Clicked/" + key}));
}

TEST_F(CrossPromo, UnknownTagOpensTheBarePageWithoutEvents) {
    ui::Button stray;
    stray.setTag(9);
    screen->appClicked(stray);
    auto urls = ui::Application::shared().openedURLs();
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], promo::downloadAppUrlWithAppUrlSuffixUTMCampaignAndUTMContent("", "cross_promo_v1",
                                                                                     "cross_promo_page"));
    EXPECT_TRUE(events.empty());
}

// No program on the desktop takes the store page: the rider who tapped "Download" is told.
TEST_F(CrossPromo, ADownloadPageNoProgramOpensIsTold) {
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    window->setRootViewController(screen);
    window->makeKeyAndVisible();
    ui::Application::shared().setOpenURLHandler([](const std::string&) { return false; });
    touches::tapView(*window, *screen->proAppDownloadButton1());
    const auto urls = ui::Application::shared().openedURLs();
    ASSERT_EQ(urls.size(), 1u);
    const auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "No web browser found to open " + urls[0].substr(0, urls[0].find('?')));
    window->layoutIfNeeded();
    touches::waitForTouches();  // the alert has come up
    touches::tapView(*window, *alerts[0]->buttonView(0));  // "OK"
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

}  // namespace
