// The system music player: a queue played through on the clock, skips, repeat modes, its
// notifications, ducking by the audio session, and the remote commands of keys and MPRIS.
#include <gtest/gtest.h>

#include "platform/NotificationCenter.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "support/AudioTestEnvironment.h"

using namespace platform;

namespace {

// Writes the player's notifications into one log, so that a test can check their order across both
// kinds. The player and the library are shared objects; the world is built before the references
// to loop and player are used.
class SystemMusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& center = NotificationCenter::defaultCenter();
        // The cast relies on the player posting itself as the sender. The state is logged as its
        // number: 0 stopped, 1 playing, 2 paused, 3 interrupted.
        center.observe(bag, SystemMusicPlayer::kPlaybackStateDidChange, nullptr,
                       [this](const Notification& n) { log.push_back("state " + std::to_string(static_cast<const SystemMusicPlayer*>(n.sender)->playbackState())); });
        center.observe(bag, SystemMusicPlayer::kNowPlayingItemDidChange, nullptr, [this](const Notification&) {
            auto item = player.nowPlayingItem();
            log.push_back("item " + (item ? item->title() : std::string("none")));
        });
    }
    void queueAll() { player.setQueueWithItems(MusicLibrary::shared().items()); }

    testsupport::AudioWorld world;
    MainLoop& loop = MainLoop::main();
    SystemMusicPlayer& player = SystemMusicPlayer::shared();
    ObserverBag bag;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(SystemMusicPlayerTest, TheQueuePlaysThroughOnTheClockAndStopsAfterItsLastTrack) {
    // Without this call the player posts nothing, and the log would stay empty.
    player.beginGeneratingPlaybackNotifications();
    player.setRepeatMode(SystemMusicPlayer::RepeatNone);
    queueAll();  // Climb 40 s, Descent 30 s, Sprint 20 s
    player.play();
    // 45 seconds are the 40 of Climb and 5 of Descent.
    loop.advance(45);
    EXPECT_EQ(player.nowPlayingItem()->title(), "Descent");
    EXPECT_NEAR(player.currentPlaybackTime(), 5, 1e-9);
    // Only 25 seconds of Descent and 20 of Sprint are left, so the queue runs out well within
    // these 100.
    loop.advance(100);
    EXPECT_EQ(player.nowPlayingItem(), nullptr);
    EXPECT_EQ(player.playbackState(), SystemMusicPlayer::Stopped);
    // The state is not announced again between tracks, since the player stays in Playing. At the
    // start and at the end alike, the item comes before the state.
    EXPECT_EQ(log, (std::vector<std::string>{"item Climb", "state 1", "item Descent", "item Sprint", "item none", "state 0"}));

    const auto played = world.played();
    ASSERT_EQ(played.size(), 3u);
    // The sink names what it played by the file's stem, not by the title from its tags.
    EXPECT_EQ(played[1].name, "02 Descent");
    EXPECT_NEAR(played[1].toSeconds, 30, 1e-9);
}

TEST_F(SystemMusicPlayerTest, SkipsAndRepeatModes) {
    queueAll();
    player.setRepeatMode(SystemMusicPlayer::RepeatAll);
    player.play();
    player.skipToPreviousItem();  // at the first track with repeat all: the last
    EXPECT_EQ(player.nowPlayingItem()->title(), "Sprint");
    player.skipToNextItem();
    EXPECT_EQ(player.nowPlayingItem()->title(), "Climb");
    EXPECT_EQ(player.playbackState(), SystemMusicPlayer::Playing);

    player.setRepeatMode(SystemMusicPlayer::RepeatNone);
    // Moves off the start, so that the jump back to 0 below can be told from doing nothing.
    loop.advance(10);
    player.skipToPreviousItem();  // at the first track without repeat: back to its start
    EXPECT_EQ(player.nowPlayingItem()->title(), "Climb");
    EXPECT_NEAR(player.currentPlaybackTime(), 0, 1e-9);

    player.setRepeatMode(SystemMusicPlayer::RepeatOne);
    // The track starts again after its 40 seconds, which leaves it 1 second in.
    loop.advance(41);
    EXPECT_EQ(player.nowPlayingItem()->title(), "Climb");
    EXPECT_NEAR(player.currentPlaybackTime(), 1, 1e-9);

    player.pause();
    player.skipToNextItem();  // paused stays paused on the next track
    EXPECT_EQ(player.nowPlayingItem()->title(), "Descent");
    EXPECT_EQ(player.playbackState(), SystemMusicPlayer::Paused);
    player.stop();
    EXPECT_EQ(player.playbackState(), SystemMusicPlayer::Stopped);
    EXPECT_TRUE(log.empty());  // nobody asked for notifications
}

TEST_F(SystemMusicPlayerTest, ShuffleKeepsTheTrackNowPlayingAndVisitsEveryTrackOnce) {
    queueAll();
    player.play();
    player.setShuffleMode(SystemMusicPlayer::ShuffleSongs);
    EXPECT_EQ(player.nowPlayingItem()->title(), "Climb");
    std::set<std::string> seen{"Climb"};
    // With three tracks and Climb already playing, two skips must bring the other two. The set
    // ignores their order, so the test holds for every shuffle, and a repeated track would leave
    // it smaller than three.
    for (int i = 0; i < 2; ++i) {
        player.skipToNextItem();
        ASSERT_TRUE(player.nowPlayingItem());
        seen.insert(player.nowPlayingItem()->title());
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(SystemMusicPlayerTest, PlayWithAnEmptyQueueTakesTheLibraryAndAnUnreadableTrackIsPassedOver) {
    // The name 00 sorts before the other tracks, so the player meets the unreadable file first and
    // has to go on to Climb.
    soundfixtures::writeText(world.music("Alpine/00 Broken.wav"), "RIFF broken");
    MusicLibrary::shared().reload();
    player.play();
    // The broken track stays in the queue as its fourth item; it is passed over, not removed.
    ASSERT_EQ(player.queue().size(), 4u);
    EXPECT_EQ(player.nowPlayingItem()->title(), "Climb");
    EXPECT_EQ(player.playbackState(), SystemMusicPlayer::Playing);

    // Now neither the queue nor the library has a track, so play() finds nothing and the player
    // stays stopped.
    MusicLibrary::shared().setFolder(world.root() + "/empty");
    player.setQueueWithItems({});
    player.play();
    EXPECT_EQ(player.playbackState(), SystemMusicPlayer::Stopped);
}

TEST_F(SystemMusicPlayerTest, OurActiveSessionDucksTheMusicWhileItAsksToDuck) {
    auto& session = AudioSession::shared();
    session.setOtherMixableAudioShouldDuck(true);
    player.setVolume(0.8f);
    queueAll();
    player.play();
    loop.advance(5);
    session.setActive(true);  // speech begins
    loop.advance(2);
    session.setActive(false);
    loop.advance(3);
    session.setOtherMixableAudioShouldDuck(false);
    session.setMixWithOthers(true);
    session.setActive(true);  // mixing only: no change
    loop.advance(1);
    player.pause();

    const auto played = world.played();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_FLOAT_EQ(played[0].gain, 0.8f);
    EXPECT_NEAR(played[1].fromSeconds, 5, 1e-9);
    EXPECT_FLOAT_EQ(played[1].gain, 0.8f * AudioSession::kDuckedGain);
    EXPECT_NEAR(played[2].fromSeconds, 7, 1e-9);
    // 5 + 2 + 3 + 1 = 11 seconds; the pause closes this last piece, which is why the log is read
    // after it.
    EXPECT_NEAR(played[2].toSeconds, 11, 1e-9);
    EXPECT_FLOAT_EQ(played[2].gain, 0.8f);
}

TEST_F(SystemMusicPlayerTest, RemoteCommandsDriveThePlayer) {
    // The steps build on each other, so their order matters. The first finds an empty queue and
    // takes the library. A skip while paused changes the track and stays paused. Stop keeps Climb
    // as the current item, unlike a queue that has run out, which leaves none.
    struct Step {
        RemoteCommand command;
        int state;
        const char* title;
    } steps[] = {
        {RemoteCommand::TogglePlayPause, SystemMusicPlayer::Playing, "Climb"},
        {RemoteCommand::NextTrack, SystemMusicPlayer::Playing, "Descent"},
        {RemoteCommand::TogglePlayPause, SystemMusicPlayer::Paused, "Descent"},
        {RemoteCommand::PreviousTrack, SystemMusicPlayer::Paused, "Climb"},
        {RemoteCommand::Play, SystemMusicPlayer::Playing, "Climb"},
        {RemoteCommand::Pause, SystemMusicPlayer::Paused, "Climb"},
        {RemoteCommand::Stop, SystemMusicPlayer::Stopped, "Climb"},
    };
    for (const auto& s : steps) {
        player.handleRemoteCommand(s.command);
        EXPECT_EQ(player.playbackState(), s.state) << int(s.command);
        ASSERT_TRUE(player.nowPlayingItem());
        EXPECT_EQ(player.nowPlayingItem()->title(), s.title);
    }
}

TEST_F(SystemMusicPlayerTest, ASessionThatNeitherMixesNorDucksInterruptsTheMusicUntilItEnds) {
    player.beginGeneratingPlaybackNotifications();
    queueAll();
    player.play();
    loop.advance(4);
    AudioSession::shared().setActive(true);  // fresh session: neither mixing nor ducking
    EXPECT_EQ(player.playbackState(), SystemMusicPlayer::Interrupted);
    // These 10 seconds pass during the interruption and must not move the position in the track.
    loop.advance(10);
    AudioSession::shared().setActive(false);
    EXPECT_EQ(player.playbackState(), SystemMusicPlayer::Playing);
    loop.advance(2);
    player.pause();
    // The player resumes by itself when the session ends, and no item line appears because the
    // track has not changed.
    EXPECT_EQ(log, (std::vector<std::string>{"item Climb", "state 1", "state 3", "state 1", "state 2"}));
    const auto played = world.played();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_NEAR(played[0].toSeconds, 4, 1e-9);
    // The second piece takes up at 4, where the first broke off, and 2 more seconds bring it to 6.
    EXPECT_NEAR(played[1].fromSeconds, 4, 1e-9);
    EXPECT_NEAR(played[1].toSeconds, 6, 1e-9);
}
