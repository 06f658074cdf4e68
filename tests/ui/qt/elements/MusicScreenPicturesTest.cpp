// The music screens painted offscreen with their own drawings: the music screen playing a
// chosen playlist with a power song set, the pickers, and the power-song picker.
#include <gtest/gtest.h>

#include "support/PixelChecks.h"

#include <QImage>

#include "app/music/IPodViewController.h"
#include "app/music/KVMusicPickerController.h"
#include "app/music/KVPlaylistPickerController.h"
#include "app/music/MediaPickerController.h"
#include "app/music/MusicNavigationController.h"
#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "platform/Bundle.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/device/KVMusicPlayer.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "framework/session/SessionModule.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/Paths.h"
#include "support/AudioTestEnvironment.h"
#include "support/WindowTouches.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "ui/AlertView.h"
#include "ui/Animation.h"
#include "ui/Screen.h"
#include "ui/TableView.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"

namespace musicpictures {

// Presents the music navigation over an empty root controller, with an audio world, a memory
// storage and the session and music player modules behind it. The player, the last picked music,
// the style sheet and the screen size outlive a test, so they are set in SetUp and put back in
// TearDown.
class MusicScreenPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        ui::Animation::resetAll();
        ui::Screen::main().setTall(true);
        KVFramework::resetForTesting();
        KVMusicPlayer::resetForTesting();
        // Cleared so that the music picked in an earlier test is not there when the screen opens.
        IPodViewController::setLastPickedMusic(nullptr);
        platform::Paths::setDataDir(world.root() + "/data");
        // Set before the window and controllers are made, so they find the style sheet already in
        // place when they build their views.
        KVStyleSheet::setGlobalStyleSheet(std::make_shared<FennowlarkStylesheet>(
            platform::Bundle::main().pathForResource("FennowlarkStylesheet", "yaml")));
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, std::make_shared<KVMemoryStorage>(),
            {SessionModule::moduleClass(), KVMusicPlayerModule::moduleClass()});
        window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        nav = std::make_shared<MusicNavigationController>();
        // Presented without animation; settle then runs the loop and lays out the views before a
        // test touches them.
        window->rootViewController()->presentViewController(nav, false);
        settle();
    }
    // The controllers and the window are let go first, while the framework, player and style sheet
    // they were built on are still there.
    void TearDown() override {
        nav.reset();
        window.reset();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVMusicPlayer::resetForTesting();
        IPodViewController::setLastPickedMusic(nullptr);
        KVStyleSheet::setGlobalStyleSheet(nullptr);
        platform::Paths::setDataDir("");
        ui::Screen::main().setTall(false);
    }
    void settle() {
        platform::MainLoop::main().advance(1);
        layoutAll(*window);
    }
    // Lays out a view before its subviews, since a parent's layout may set the frames its children
    // then work from.
    static void layoutAll(ui::View& v) {
        v.layoutIfNeeded();
        for (const auto& sub : v.subviews()) layoutAll(*sub);
    }
    // Painted at scale 2 and read back from the written file, so the checks see what was saved. A
    // failed write is reported, and the image returned may then be null.
    QImage picture(const std::string& name) {
        const std::string path = pixels::picturePath(name);
        EXPECT_TRUE(ui::qt::renderToPng(*window, path, 2));
        return QImage(QString::fromStdString(path));
    }
    // The music screen is the bottom of the navigation stack, so front() still finds it while
    // pickers are pushed on top. The cast is to a reference and throws if another controller is
    // there.
    IPodViewController& screen() { return dynamic_cast<IPodViewController&>(*nav->viewControllers().front()); }

    testsupport::AudioWorld world;
    std::shared_ptr<KVDefaultFrameworkSettings> settings = std::make_shared<KVDefaultFrameworkSettings>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MusicNavigationController> nav;
};

// Goes through the screens as a rider would: choose, playlists, a playlist, then the power song.
// Each step is settled before the next controller is looked up, and a cast that gives null ends
// the test before its table is tapped.
TEST_F(MusicScreenPictures, PlayingAChosenPlaylistWithThePowerSongSet) {
    auto& s = screen();
    QImage first = picture("music-first-opening");
    EXPECT_FALSE(first.isNull());
    s.onChoosePlaylist();
    settle();
    QImage choose = picture("music-choose");
    auto* picker = dynamic_cast<KVMusicPickerController*>(nav->topViewController());
    ASSERT_TRUE(picker);
    touches::tapRow(*picker->tableView(), {0, 0});
    settle();
    QImage lists = picture("music-playlists");
    auto* playlists = dynamic_cast<KVPlaylistPickerController*>(nav->topViewController());
    ASSERT_TRUE(playlists);
    touches::tapRow(*playlists->tableView(), {0, 1});  // "Hill day"
    settle();

    s.onChoosePowersong();
    settle();
    QImage powerPicker = picture("music-powersong-picker");
    // This picker is presented over the navigation rather than pushed, so it is found through
    // presentedViewController and not topViewController.
    auto* media = dynamic_cast<MediaPickerController*>(nav->presentedViewController());
    ASSERT_TRUE(media);
    ASSERT_TRUE(media->tableView());
    touches::tapRow(*media->tableView(), {0, 2});  // Sprint
    settle();
    // Alerts are closed without animation, so none covers the controls in the last picture.
    for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
    // Long enough for the slider to show progress: the check below samples it 10 points from its
    // left end and expects the orange there.
    platform::MainLoop::main().advance(12);
    layoutAll(*window);
    QImage playing = picture("music-playing");

    ASSERT_FALSE(playing.isNull());
    // The play/pause button shows "pause" (two light bars) in the middle of the controls.
    const ui::Rect pp = s.playPauseButton()->convertRectTo(s.playPauseButton()->bounds(), window.get());
    // The picture is of the whole window, so the button's bounds are converted to window
    // coordinates first. At 25 points in, the sample must hit a light bar; at 32, on the same
    // height, it must miss both bars, which tells the pause sign from a solid shape.
    EXPECT_TRUE(pixels::near(pixels::atPoint(playing, pp.x() + 25, pp.y() + pp.height() / 2), QColor(234, 223, 215), 30));
    EXPECT_FALSE(pixels::near(pixels::atPoint(playing, pp.x() + 32, pp.y() + pp.height() / 2), QColor(234, 223, 215), 30));
    // The info row shows the playlist icon's brown square, the slider its orange progress.
    const ui::Rect icon = s.musicInfoImageView()->convertRectTo(s.musicInfoImageView()->bounds(), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(playing, icon.x() + 3, icon.y() + 20), QColor(65, 46, 34), 12));
    const ui::Rect bar = s.playbackTimeSlider()->convertRectTo(s.playbackTimeSlider()->bounds(), window.get());
    EXPECT_TRUE(pixels::near(pixels::atPoint(playing, bar.x() + 10, bar.y() + bar.height() / 2), QColor(247, 164, 58), 40));
    // The power song is set: its orange flash.
    const ui::Rect flash = s.powerSongFlashImageView()->convertRectTo(s.powerSongFlashImageView()->bounds(), window.get());
    // Sampled off centre, at 6 points across and 18 down, where the flash itself must be painted.
    EXPECT_TRUE(pixels::near(pixels::atPoint(playing, flash.x() + 6, flash.y() + 18), QColor(247, 164, 58), 30));
    // The pictures taken on the way are only checked for having been painted; no pixels are
    // sampled in them.
    EXPECT_FALSE(choose.isNull());
    EXPECT_FALSE(lists.isNull());
    EXPECT_FALSE(powerPicker.isNull());
}

}  // namespace musicpictures
