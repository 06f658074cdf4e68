// The share dialog, the "Social" settings screen, its post-mode chooser and the post editor,
// painted: rows with their icons (none missing), the progress bar of a run, the bar's tint.
#include <gtest/gtest.h>

#include <QImage>

#include "app/share/SessionDetailSharing.h"
#include "app/share/ShareSessionViewController.h"
#include "app/social/KVPostController.h"
#include "app/social/SocialNetworkModeTableViewController.h"
#include "app/social/SocialNetworkSettingsTableViewController.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "support/PixelChecks.h"
#include "support/WindowTouches.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace share_screens {

// Puts a navigation controller over a bare opener in a key window, with the framework initialised
// on a fake delegate and fake settings. The tests present or push real controllers there, let the
// main loop's clock run through picture(), and then probe the painted image or the views. SetUp
// and TearDown pair the process-wide state: style sheet, animations and the open post editor.
class ShareScreens : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ui::qt::ensureApplication();
        ui::Animation::resetAll();
        // The screen's shape is fixed before the window takes its bounds below, because the tests
        // probe fixed coordinates.
        ui::Screen::main().setTall(false);
        KVStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkStylesheet>(
            platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
        delegate->user->setIsLocal(false);
        delegate->user->setGlobalId(42);
        // No server module: an upload stays under way, as on a slow connection.
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(delegate, settings,
                                                                                                        nullptr, {});
        opener = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(opener);
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The editor is reached through a static accessor, not through a member of the fixture, so
        // it has to be cancelled here or it could outlast the test.
        if (auto editor = KVPostController::shown()) editor->cancel();
        window.reset();
        ui::Animation::resetAll();
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        FrameworkTest::TearDown();
    }
    // Moves the clock on by one second, so that work and animations due within it have run, and
    // only then lays out the views they left behind.
    void settle() {
        platform::MainLoop::main().advance(1);
        layoutAll(*window);
    }
    // Parents come before children: laying out a view may resize its subviews, which then lay out
    // at their new size.
    static void layoutAll(ui::View& v) {
        v.layoutIfNeeded();
        for (const auto& sub : v.subviews()) layoutAll(*sub);
    }
    QImage picture(const std::string& name) {
        settle();
        const std::string path = pixels::picturePath(name);
        // EXPECT and not ASSERT, since ASSERT's bare return does not compile in a function that
        // returns a value.
        EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2));
        return QImage(QString::fromStdString(path));
    }
    // Transfer state 0 stands for a session already transferred, 1 for one still to be sent. The
    // dialog gets its session and start flag before it is presented, inside a navigation
    // controller of its own.
    std::shared_ptr<ShareSessionViewController> present(bool transferred, bool startUploading) {
        auto ride = std::make_shared<KVSession>();
        ride->setLokalSessionID(3);
        ride->setTransferState(transferred ? 0 : 1);
        auto dialog = std::make_shared<ShareSessionViewController>();
        dialog->setSession(ride);
        dialog->setStartUploading(startUploading);
        opener->presentViewController(std::make_shared<ui::NavigationController>(dialog), false);
        settle();
        return dialog;
    }

    // Created with the fixture, because SetUp already changes the delegate's user before handing
    // both objects to the framework.
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ShareScreens, TheDialogDuringAndAfterItsRun) {
    auto running = present(false, true);
    ASSERT_EQ(running->currentAction(), 0);
    QImage shot = picture("share-dialog-uploading");
    // The navigation bar in the application's tint.
    EXPECT_TRUE(pixels::near(pixels::atPoint(shot, 5, 62), QColor(65, 46, 34), 40));
    // The same opener presents the second dialog, so the first has to go before that.
    opener->dismissViewController(false);

    auto finished = present(true, false);
    ASSERT_EQ(finished->state(), ShareSessionViewController::kStateProcessed);
    // Painting also settles and lays out the table, so the cells counted next are in place.
    shot = picture("share-dialog-transferred");
    // Every row shows its icon.
    auto& table = *finished->tableView();
    ASSERT_EQ(table.visibleCells().size(), 4u);
    for (auto* cell : table.visibleCells()) {
        EXPECT_FALSE(cell->imageView().image().isNull()) << cell->textLabel().text();
        // An image in a view of no width would still be invisible, hence the second check.
        EXPECT_GT(cell->imageView().frame().width(), 0) << cell->textLabel().text();
    }
}

TEST_F(ShareScreens, TheSocialScreenItsChooserAndThePostEditor) {
    settings->setTwitterUsername("ada");
    settings->setFacebookPostMode(1);
    auto social = std::make_shared<SocialNetworkSettingsTableViewController>();
    nav->pushViewController(social, false);
    picture("social-settings");
    touches::tapRow(*social->tableView(), {1, 2});
    // Taking the picture lets the push finish before the top controller is looked at.
    picture("social-post-mode");
    EXPECT_TRUE(dynamic_cast<SocialNetworkModeTableViewController*>(nav->topViewController()));

    ASSERT_TRUE(KVPostController::showForEditingDelegate("Rode 42 km along the river.", {}));
    picture("social-post-editor");
}

TEST_F(ShareScreens, TheRideScreensPanelAndHint) {
    auto ride = std::make_shared<KVSession>();
    auto sharing = SessionDetailSharing::attach(opener, ride, true);
    sharing->showSessionUploadViewWithInfoText("Sharing session on Facebook");
    sharing->displaySharingHint();
    QImage shot = picture("share-detail-panel");
    // The panel has slid up to the bottom edge; the hint hangs below the share button.
    const ui::Rect panel = sharing->uploadSessionView()->frame();
    EXPECT_FLOAT_EQ(panel.maxY(), opener->view()->bounds().height());
    // The panel's frame is relative to the opener's view, the picture shows the whole window: 64
    // bridges the two, and 3 more lands inside the panel.
    EXPECT_TRUE(pixels::near(pixels::atPoint(shot, 5, 64 + panel.y() + 3), QColor(65, 46, 34), 40));
    ASSERT_NE(sharing->hintView(), nullptr);
    // 320 - 160 = 160, so the hint has to start in the right half of a 320 wide screen.
    EXPECT_GT(sharing->hintView()->frame().x(), 320 - 160);
}

}  // namespace share_screens
