// The music screens over the music player module: what they show, picking what to play, the
// power song, and following the music.
#include <gtest/gtest.h>

#include "app/music/IPodViewController.h"
#include "app/music/KVMusicPickerController.h"
#include "app/music/KVPlaylistPickerController.h"
#include "app/music/MediaPickerController.h"
#include "app/music/MusicNavigationController.h"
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
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace {

using platform::SystemMusicPlayer;

// Each test starts from a reset process. The framework, the player, the animations, the screen
// height, the data folder and the last picked music are all shared by the whole process, so they
// are put back both before and after a test, and one test's choice cannot show up in the next.
class MusicScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::Animation::resetAll();
        ui::Screen::main().setTall(false);
        KVFramework::resetForTesting();
        KVMusicPlayer::resetForTesting();
        // The last pick is static and outlives every screen. Left over from another test, it would
        // replace the "Now Playing" text a first opening has to show.
        IPodViewController::setLastPickedMusic(nullptr);
        platform::Paths::setDataDir(world.root() + "/data");
        // Only the session and music player modules are started, each time over a new storage, so
        // rides and songs work but nothing stored by an earlier test is seen. The data folder is
        // already set by this point.
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, std::make_shared<KVMemoryStorage>(),
            {SessionModule::moduleClass(), KVMusicPlayerModule::moduleClass()});
        // open() presents the music screens over this plain controller, so the window needs it
        // before any test runs.
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        for (auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
        // The window goes before the framework is reset, so the screens it still holds are
        // released while the modules they talk to exist.
        window.reset();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVMusicPlayer::resetForTesting();
        IPodViewController::setLastPickedMusic(nullptr);
        platform::Paths::setDataDir("");
        ui::Screen::main().setTall(false);
    }

    // The music screens presented over the window's root, as the ride tab does.
    std::shared_ptr<MusicNavigationController> open() {
        auto nav = std::make_shared<MusicNavigationController>();
        window->rootViewController()->presentViewController(nav, false);
        // Work queued by the presentation runs here, before a test reads labels and buttons.
        loop().runUntilIdle();
        return nav;
    }
    // The music screen stays at the bottom of the stack, so this finds it even while a picker is
    // pushed on top. A wrong type throws, since the cast is to a reference. The result is valid as
    // long as the navigation controller lives.
    static IPodViewController& screen(MusicNavigationController& nav) {
        return dynamic_cast<IPodViewController&>(*nav.viewControllers().front());
    }
    // Gives null when another kind of screen is on top, which lets a test assert on the type. The
    // pointer owns nothing and must not be used after its screen is popped.
    template <class T>
    static T* top(MusicNavigationController& nav) {
        return dynamic_cast<T*>(nav.topViewController());
    }
    // Past any slide, with every view laid out (a table has cells only for rows it laid out).
    void settle() {
        // Time moves first and layout follows, because a finished slide can leave another screen
        // on top whose rows are not laid out yet. Playing music also moves on by this second.
        loop().advance(1);
        window->layoutIfNeeded();
        layoutAll(*window);
    }
    // Parents come before their children: the subviews are read only after the parent's own
    // layout, so views added or resized by it are still visited.
    static void layoutAll(ui::View& v) {
        v.layoutIfNeeded();
        for (const auto& sub : v.subviews()) layoutAll(*sub);
    }
    static platform::MainLoop& loop() { return platform::MainLoop::main(); }
    // Asked for at each call and not kept, as the framework behind it is reset around every test.
    static std::shared_ptr<KVMusicPlayerModule> music() { return KVMusicPlayerModule::sharedKVMusicPlayerModule(); }
    // On to "what to play" and a tap on one of its rows.
    void pickMusic(MusicNavigationController& nav, int row) {
        // Row 0 leads on to the playlists, 1 is "Shuffle All" and 2 is "Now Playing". The picker
        // found on top is used without a check, so call this only when the music screen can push
        // it.
        screen(nav).onChoosePlaylist();
        settle();
        touches::tapRow(*top<KVMusicPickerController>(nav)->tableView(), {0, row});
        settle();
    }
    // "none" stands for no current item, so tests can compare titles without checking for null.
    static std::string nowPlaying() {
        auto item = music()->nowPlayingItem();
        return item ? item->title() : "none";
    }

    // Declared first and so destroyed last: the data folder and the music files lie under its root
    // and outlast the other members. The tests count on three songs and two playlists, "Empty"
    // with no songs and "Hill day" with two.
    testsupport::AudioWorld world;
    std::shared_ptr<KVDefaultFrameworkSettings> settings = std::make_shared<KVDefaultFrameworkSettings>();
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    // Members are built before SetUp runs, so these bounds come from the screen height the
    // previous test left. That is why TearDown also turns the tall screen off.
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
};

}  // namespace

TEST_F(MusicScreensTest, TheFirstOpeningShowsNowPlayingAndOffersToChooseAPowerSong) {
    auto nav = open();
    auto& s = screen(*nav);
    EXPECT_EQ(s.title(), "Music");
    EXPECT_EQ(s.musicInfoTypeLabel()->text(), "Now Playing");
    EXPECT_EQ(s.musicInfoImageView()->image().name(), "music_icon");
    EXPECT_EQ(s.musicInfoDescriptionLabel()->text(), "");
    EXPECT_EQ(s.currentPlayingLabel()->text(), "");
    EXPECT_EQ(s.powerSongButton()->titleForState(ui::StateNormal), "Choose Powersong");
    EXPECT_EQ(s.powerSongFlashImageView()->image().name(), "powersong_inactive.png");
    // The normal image tells whether music plays: it is play.png now and turns to pause.png once a
    // song starts.
    EXPECT_EQ(s.playPauseButton()->imageForState(ui::StateNormal).name(), "play.png");
    EXPECT_EQ(s.playPauseButton()->imageForState(ui::StateSelected).name(), "pause.png");
    EXPECT_EQ(s.shuffleButton()->imageForState(ui::StateNormal).name(), "shuffle_inactive.png");
    // The timer that moves the song time exists only while music plays on an open screen.
    EXPECT_FALSE(s.songTimeTimer());
    // On the tall screen the power song sits 40 points lower.
    EXPECT_FLOAT_EQ(s.powerSongButton()->frame().y(), 344);
    // The height has to change before the new screen is built. The button then moves from 344 to
    // 384.
    ui::Screen::main().setTall(true);
    auto tall = std::make_shared<MusicNavigationController>();
    // This screen is never presented, so asking for its view is what loads it and creates the
    // button. Without a view the 0 makes the check fail.
    EXPECT_FLOAT_EQ(screen(*tall).view() ? screen(*tall).powerSongButton()->frame().y() : 0, 384);
}

TEST_F(MusicScreensTest, PickingAPlaylistStartsItAndTheChoiceIsRememberedForTheProcess) {
    auto nav = open();
    auto& s = screen(*nav);
    s.choosePlaylistButton()->simulateTap();
    settle();
    auto* picker = top<KVMusicPickerController>(*nav);
    ASSERT_TRUE(picker);
    auto& table = *picker->tableView();
    EXPECT_EQ(table.style(), ui::TableViewStyle::Grouped);
    EXPECT_TRUE(picker->hideDoneButton());
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    // This order gives the row numbers that pickMusic() relies on.
    const char* texts[] = {"Playlist", "Shuffle All", "Now Playing"};
    const char* icons[] = {"playlist_icon", "shuffle_icon", "music_icon"};
    for (int row = 0; row < 3; ++row) {
        auto* cell = table.cellForRowAtIndexPath({0, row});
        // A row that was not laid out has no cell, so this depends on the settle() above. The
        // streamed row number names the failing one.
        ASSERT_TRUE(cell) << row;
        EXPECT_EQ(cell->textLabel().text(), texts[row]);
        EXPECT_EQ(cell->imageView().image().name(), icons[row]);
        EXPECT_FLOAT_EQ(table.rectForRowAtIndexPath({0, row}).height(), KVMusicPickerController::kRowHeight);
    }

    touches::tapRow(table, {0, 0});
    settle();
    auto* lists = top<KVPlaylistPickerController>(*nav);
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->title(), "Choose playlist");
    auto& listTable = *lists->tableView();
    ASSERT_EQ(listTable.numberOfRowsInSection(0), 2);
    EXPECT_EQ(listTable.cellForRowAtIndexPath({0, 0})->textLabel().text(), "Empty");
    EXPECT_EQ(listTable.cellForRowAtIndexPath({0, 0})->detailTextLabel()->text(), "0");
    EXPECT_EQ(listTable.cellForRowAtIndexPath({0, 1})->textLabel().text(), "Hill day");
    EXPECT_EQ(listTable.cellForRowAtIndexPath({0, 1})->detailTextLabel()->text(), "2");
    auto* row = listTable.cellForRowAtIndexPath({0, 1});
    // The song count starts 80 points from the cell's right edge, whatever the cell's width.
    EXPECT_FLOAT_EQ(row->detailTextLabel()->frame().x(), row->bounds().width() - 80);

    touches::tapRow(listTable, {0, 0});  // an empty playlist does nothing
    settle();
    EXPECT_EQ(nav->topViewController(), lists);
    EXPECT_FALSE(music()->isPlaying());

    touches::tapRow(listTable, {0, 1});
    settle();
    // A successful pick leaves both pickers at once and returns to the same music screen, not to
    // the list before.
    EXPECT_EQ(nav->topViewController(), &s);
    EXPECT_TRUE(music()->isPlaying());
    EXPECT_EQ(nowPlaying(), "Climb");
    EXPECT_EQ(s.musicInfoTypeLabel()->text(), "Playlist");
    EXPECT_EQ(s.musicInfoDescriptionLabel()->text(), "Hill day");
    EXPECT_EQ(s.musicInfoImageView()->image().name(), "playlist_icon");
    EXPECT_TRUE(s.songTimeTimer());
    EXPECT_EQ(s.playPauseButton()->imageForState(ui::StateNormal).name(), "pause.png");
    // The queue holds just the playlist's two songs, not the three of the library.
    EXPECT_EQ(SystemMusicPlayer::shared().queue().size(), 2u);

    // Closed and opened again: the choice is still shown.
    s.doneButtonPressed();
    settle();
    // The test still holds the old controller, so the timer has ended because of the closing, not
    // because the screen was destroyed.
    EXPECT_FALSE(s.songTimeTimer());
    EXPECT_FALSE(window->rootViewController()->presentedViewController());
    // A new controller knows nothing of the old one, so the name can only come from the choice
    // kept for the process.
    auto again = open();
    EXPECT_EQ(screen(*again).musicInfoDescriptionLabel()->text(), "Hill day");
}

TEST_F(MusicScreensTest, ShuffleAllShufflesEverySongAndNowPlayingOnlyChangesTheInfo) {
    auto nav = open();
    auto& s = screen(*nav);
    pickMusic(*nav, 1);
    EXPECT_EQ(music()->shuffleMode(), SystemMusicPlayer::ShuffleSongs);
    EXPECT_TRUE(music()->isPlaying());
    // All three songs of the library are queued, against two for the playlist.
    EXPECT_EQ(SystemMusicPlayer::shared().queue().size(), 3u);
    EXPECT_EQ(s.musicInfoTypeLabel()->text(), "Shuffle All");
    EXPECT_EQ(s.musicInfoImageView()->image().name(), "shuffle_icon");
    EXPECT_EQ(s.shuffleButton()->imageForState(ui::StateNormal).name(), "shuffle.png");

    // The shuffled order is not known beforehand, so the current title is remembered and compared
    // after the second pick.
    const auto playing = nowPlaying();
    pickMusic(*nav, 2);
    EXPECT_EQ(s.musicInfoTypeLabel()->text(), "Now Playing");
    EXPECT_EQ(nowPlaying(), playing);
    EXPECT_TRUE(music()->isPlaying());
}

TEST_F(MusicScreensTest, ShuffleAllOverAnEmptyLibraryStartsNothingButStillReturns) {
    // A folder that does not exist gives an empty library. It is set before the screen opens.
    platform::MusicLibrary::shared().setFolder(world.root() + "/no-music");
    auto nav = open();
    auto& s = screen(*nav);
    pickMusic(*nav, 1);
    EXPECT_EQ(nav->topViewController(), &s);
    EXPECT_FALSE(music()->isPlaying());
    // The info follows what was picked, not what plays, so it changes even with an empty queue.
    EXPECT_EQ(s.musicInfoTypeLabel()->text(), "Shuffle All");
}

TEST_F(MusicScreensTest, ThePowerSongIsChosenHereAndPlayedDuringARide) {
    auto nav = open();
    auto& s = screen(*nav);
    s.powerSongButton()->simulateTap();  // no power song: the picker
    settle();
    auto* picker = dynamic_cast<MediaPickerController*>(nav->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->prompt(), "Choose Powersong");
    ASSERT_EQ(picker->items().size(), 3u);
    ASSERT_TRUE(picker->tableView());
    EXPECT_EQ(picker->tableView()->cellForRowAtIndexPath({0, 1})->textLabel().text(), "Descent");
    touches::tapRow(*picker->tableView(), {0, 1});
    settle();
    EXPECT_FALSE(nav->presentedViewController());
    // The settings keep the song's persistent id, not its title or file path.
    EXPECT_EQ(settings->powerSongId(), world.track("Alpine/02 Descent.wav")->persistentID());
    EXPECT_GE(delegate->saveSettingsCalls, 1);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "");
    EXPECT_EQ(alert->message(), "Selected Descent by Summit Crew as powersong. It can be played during active sessions.");
    alert->dismissWithClickedButtonIndex(0, false);
    // Set, but no ride: the button still chooses.
    EXPECT_EQ(s.powerSongButton()->titleForState(ui::StateNormal), "Choose Powersong");
    EXPECT_EQ(s.powerSongFlashImageView()->image().name(), "powersong_active.png");

    // During a ride it plays the song.
    ASSERT_TRUE(SessionModule::sharedSessionModule()->startSession());
    // The ride begins first and the screen is then closed and opened anew, so the button's title
    // is checked on a screen made during the ride.
    s.doneButtonPressed();
    settle();
    auto riding = open();
    auto& r = screen(*riding);
    EXPECT_EQ(r.powerSongButton()->titleForState(ui::StateNormal), "Play Powersong");
    r.powerSongButton()->simulateTap();
    EXPECT_TRUE(music()->isPlayingPowerSong());
    EXPECT_EQ(nowPlaying(), "Descent");
    EXPECT_FALSE(riding->presentedViewController());
    // Ends the power song so that the next tap is a new request to play one.
    music()->cancelPowersong();

    // A song that cannot be played any more: the picker again.
    std::filesystem::remove(world.music("Alpine/02 Descent.wav"));
    // The file is already gone when the song is set again, so the tap finds nothing to play and
    // falls back to choosing.
    music()->setPowerSong(world.track("Alpine/02 Descent.wav"));
    r.powerSongButton()->simulateTap();
    settle();
    EXPECT_TRUE(dynamic_cast<MediaPickerController*>(riding->presentedViewController()));
    dynamic_cast<MediaPickerController*>(riding->presentedViewController())->cancel();
    settle();
    EXPECT_FALSE(riding->presentedViewController());
    // Cancelling picks nothing, so the alert that follows a choice must not appear.
    EXPECT_FALSE(ui::AlertView::topAlert());
}

TEST_F(MusicScreensTest, TrackChangesSlideInFromTheSideTheyComeFrom) {
    auto nav = open();
    auto& s = screen(*nav);
    music()->setQueueWithItemCollection(platform::MusicLibrary::shared().items());
    settle();
    // Taken before any slide: the width is where a label waits out of sight on the right, and the
    // start position is where the current one rests.
    const float width = s.view()->bounds().width();
    const float start = s.labelStartPositionX();

    music()->skipToNext();  // next: from the right
    // Two labels take turns. The waiting one gets the new text and slides in, then becomes the
    // current label, while the old one is parked outside the view. The pointer is kept to show
    // that it is the same label afterwards.
    auto incoming = s.nextPlayingLabel();
    EXPECT_EQ(incoming->text(), "Summit Crew\nDescent");
    EXPECT_TRUE(ui::Animation::isAnimating(incoming.get()));
    loop().advance(IPodViewController::kNextSongAnimationSeconds);
    EXPECT_EQ(s.currentPlayingLabel(), incoming);
    EXPECT_FLOAT_EQ(incoming->frame().x(), start);
    // The old label left to the left: one 200 points wide would now wait at x -200, just out of
    // sight.
    EXPECT_FLOAT_EQ(s.nextPlayingLabel()->frame().x(), -s.nextPlayingLabel()->frame().width());

    music()->skipToPrevious();  // previous: from the left
    EXPECT_EQ(s.nextPlayingLabel()->text(), "Summit Crew\nClimb");
    loop().advance(IPodViewController::kNextSongAnimationSeconds);
    // Going back, the old label leaves to the right and waits at the view's full width.
    EXPECT_FLOAT_EQ(s.nextPlayingLabel()->frame().x(), width);

    // The music's clock reaches the labels and the slider once a second.
    loop().advance(10);
    // The song lasts 40 seconds: after 10 of them 30 remain, and the slider stands at 10 / 40 =
    // 0.25.
    EXPECT_EQ(s.playbackTimeLabel()->text(), "00:10");
    EXPECT_EQ(s.songLengthLabel()->text(), "-00:30");
    EXPECT_NEAR(s.playbackTimeSlider()->value(), 0.25f, 1.0 / 40);  // within one tick of the timer
    // The handler is called by hand after the value is set. Half of 40 seconds is 20.
    s.playbackTimeSlider()->setValue(0.5f);
    s.onPlaybackTimeSliderChanged();
    EXPECT_EQ(s.playbackTimeLabel()->text(), "00:20");

    // No track after a change: zeros.
    s.animateNextSongItemFromLeft(nullptr, false);
    EXPECT_EQ(s.playbackTimeLabel()->text(), "00:00");
    EXPECT_EQ(s.songLengthLabel()->text(), "00:00");
    EXPECT_FLOAT_EQ(s.playbackTimeSlider()->value(), 0);

    // The music was playing, so this pauses it, which also ends the timer and brings the play
    // image back.
    s.onPlayPause();
    EXPECT_FALSE(music()->isPlaying());
    EXPECT_FALSE(s.songTimeTimer());
    EXPECT_EQ(s.playPauseButton()->imageForState(ui::StateNormal).name(), "play.png");
}
