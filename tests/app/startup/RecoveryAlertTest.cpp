// The framework's questions reach the screen through the presenters the start-up installs.
#include <gtest/gtest.h>

#include "ui/Label.h"

#include <filesystem>
#include <unistd.h>

#include "app/database/DBModule.h"
#include "app/framework/FrameworkManager.h"
#include "app/startup/KVAlertViewPresenter.h"
#include "app/startup/StartUpLoadingViewController.h"
#include "app/startup/fennowlarkAppDelegate.h"
#include "StartUpTestState.h"
#include "framework/autopause/KVAutoPauseHandler.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/TempFolder.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/SegmentedControl.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"

namespace {

class RecoveryAlertTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        static const bool databaseFolder = [] {
            static const testsupport::TempFolder dir("recovery-db");
            DBModule::setDefaultDirectory(dir.path().string());
            return true;
        }();
        (void)databaseFolder;
        FrameworkManager::setSettingsSource({[this] { return settings; }, [](KVFrameworkSettings&) {}});
    }
    void TearDown() override {
        for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
        resetStartUpState();
        FrameworkTest::TearDown();
    }
    std::shared_ptr<fennowlarkAppDelegate> launch() {
        auto app = fennowlarkAppDelegate::shared();
        window = std::make_shared<ui::Window>();
        app->applicationDidFinishLaunchingWithOptions(window);
        platform::MainLoop::main().runUntilIdle();
        platform::MainLoop::main().advance(StartUpLoadingViewController::kLogoDuration);
        return app;
    }
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(RecoveryAlertTest, ARideLeftOpenIsOfferedOnScreenAndItsCloseButtonClosesIt) {
    auto db = DBModule::globalDBModule();
    const std::int32_t user = db->createLocalUser();
    db->setStdUser(user);
    auto ride = std::make_shared<KVSession>();
    ride->setSportType(3);
    ride->setStartUnixTimeStampInMilliseconds(platform::MainLoop::main().nowMs() - 600'000);
    db->saveNewSessionForUserID(ride, user);
    const std::int32_t id = ride->lokalSessionID();
    ASSERT_EQ(db->getActiveSessionId(), id);
    auto point = std::make_shared<KVLocation>();  // a ride of which something is stored
    point->setUnixTimeStampInMilliseconds(ride->startUnixTimeStampInMilliseconds() + 60'000);
    point->setSessionDurationInMilliseconds(60'000);
    point->setDistanceInMeter(250);
    db->storeGPSPosition(point, id);
    db->flushPendingWrites();

    launch();
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->window(), window.get());
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Close and save");
    EXPECT_FALSE(alert->message().empty());
    const std::string before = alert->title();
    platform::MainLoop::main().advance(2.0);  // the countdown
    EXPECT_NE(alert->title(), before);
    EXPECT_EQ(ui::AlertView::topAlert(), alert);

    alert->buttonView(1)->simulateTap();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    platform::MainLoop::main().runUntilIdle();
    db->flushPendingWrites();
    EXPECT_EQ(db->getActiveSessionId(), -1);
    auto stored = db->getSessionInfo(id);
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->active());
    platform::MainLoop::main().advance(15.0);  // the countdown is over: nothing resumes the closed ride
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
    EXPECT_EQ(db->getActiveSessionId(), -1);
    db->resetStdUser();
}

TEST_F(RecoveryAlertTest, AlertsFollowTheFrameworkAndTheOverlayResumesOnTap) {
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    fennowlarkAppDelegate::installFrameworkPresenters();

    struct Answers : KVAlertViewDelegate {
        std::vector<int> taps;
        void alertViewClickedButtonAtIndex(KVAlertView&, int i) override { taps.push_back(i); }
    } answers;
    auto question = KVAlertView::make(7, "Title", "Message", {"A", "B"}, &answers);
    question->show();
    auto shown = ui::AlertView::topAlert();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->buttonTitleAtIndex(0), "A");  // no cancel button moves the indexes
    question->setTitle("Renamed");
    EXPECT_EQ(shown->title(), "Renamed");
    question->dismissWithClickedButtonIndexAnimated(0, false);  // closed by the framework: no answer
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(answers.taps.empty());

    question->show();
    ui::AlertView::topAlert()->buttonView(1)->simulateTap();
    EXPECT_EQ(answers.taps, std::vector<int>{1});
    EXPECT_FALSE(question->isVisible());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

    auto presenter = std::dynamic_pointer_cast<KVAutoPauseOverlayViewPresenter>(KVAutoPauseHandler::overlayPresenter());
    ASSERT_NE(presenter, nullptr);
    int resumed = 0;
    presenter->showOverlay("Pause Detected", "Tap to resume", nullptr, [&] { ++resumed; });
    auto box = presenter->overlay();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->superview(), window.get());
    EXPECT_EQ(box->frame().width(), KVAutoPauseOverlayPresenter::kWidth);
    // Title ending on the box's middle, message starting 8 points below, both inset by 10,
    // white on a black shadow, shrinking down to 10 points.
    ASSERT_EQ(box->subviews().size(), 2u);
    auto* title = dynamic_cast<ui::Label*>(box->subviews()[0].get());
    auto* message = dynamic_cast<ui::Label*>(box->subviews()[1].get());
    ASSERT_TRUE(title && message);
    EXPECT_EQ(title->text(), "Pause Detected");
    EXPECT_EQ(message->text(), "Tap to resume");
    for (auto* label : {title, message}) {
        EXPECT_EQ(label->frame().x(), 10);
        EXPECT_EQ(label->frame().width(), 200);
        EXPECT_GT(label->frame().height(), 0);
        EXPECT_EQ(label->textShadowColor(), ui::Color::black());
        EXPECT_EQ(label->textShadowOffset(), (ui::Size{1, 1}));
        EXPECT_TRUE(label->adjustsFontSizeToFitWidth());
        EXPECT_EQ(label->minimumFontSize(), 10);
    }
    EXPECT_FLOAT_EQ(title->frame().maxY(), 50);
    EXPECT_FLOAT_EQ(message->frame().y(), 58);
    box->simulateTap();
    EXPECT_EQ(resumed, 1);
    presenter->hideOverlay();
    platform::MainLoop::main().advance(1.0);  // the fade
    EXPECT_EQ(box->superview(), nullptr);
}

TEST_F(RecoveryAlertTest, AnOverlayHandedAScreenGoesOnItUntilTheScreenIsGone) {
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    fennowlarkAppDelegate::installFrameworkPresenters();
    auto presenter = std::dynamic_pointer_cast<KVAutoPauseOverlayViewPresenter>(KVAutoPauseHandler::overlayPresenter());
    ASSERT_NE(presenter, nullptr);
    auto screen = std::make_shared<ui::ViewController>();
    screen->view()->setFrame({0, 64, 321, 400});
    window->addSubview(screen->view());

    KVAutoPauseHandler handler;
    handler.setContainer(std::make_shared<KVAutoPauseOverlayViewContainer>(screen));
    handler.showAutoPauseOverlay();
    auto box = presenter->overlay();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->superview(), screen->view().get());
    EXPECT_EQ(box->center(), (ui::Point{161, 200 + 96}));  // the middle in whole points, 96 below
    auto* title = dynamic_cast<ui::Label*>(box->subviews().at(0).get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Pause Detected");
    handler.hideAutoPauseOverlay();

    screen.reset();  // its view stays in the window, but the screen is gone
    handler.showAutoPauseOverlay();
    ASSERT_NE(presenter->overlay(), nullptr);
    EXPECT_EQ(presenter->overlay()->superview(), window.get());
    handler.hideAutoPauseOverlay();
    platform::MainLoop::main().advance(1.0);
}
