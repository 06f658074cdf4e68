// The music player module: the rider's music and the power song, handed over both ways, and
// what the music screens hear of it.
#include "DeviceModulesHarness.h"

using namespace devicetest;
using platform::SystemMusicPlayer;

namespace {

const std::string kState = kNotifyKVMusicPlayerPlaybackStateDidChange;
const std::string kShuffle = kNotifyKVMusicPlayerShuffleModeDidChange;
const std::string kNext = kNotifyKVMusicPlayerDidSkipToNextItem;
const std::string kPrevious = kNotifyKVMusicPlayerDidSkipToPreviousItem;

// Each test starts the modules itself, because the settings read at start-up have to be in place
// by then. The log observes from construction, before SetUp, and so also catches what the start
// posts.
class MusicPlayerTest : public DeviceModulesTest {
protected:
    void startMusic() { start({SessionModule::moduleClass(), KVMusicPlayerModule::moduleClass()}); }
    // The id goes into the settings before the start, since the module checks it against the
    // library at that moment.
    void startWithPowerSong() {
        settings->setPowerSongId(world.track("Loose/Sprint.wav")->persistentID());
        startMusic();
    }
    // Climb (40 s), Descent (30 s), Sprint (20 s), from the first.
    void playAll() {
        music()->setQueueWithItemCollection(allSongs());
        // A failed ASSERT here leaves only this helper; the calling test still runs on.
        ASSERT_TRUE(music()->isPlaying());
    }
    // Asks the module and not the system player, so during the power song this is the power song's
    // title.
    std::string nowPlaying() const {
        auto item = music()->nowPlayingItem();
        return item ? item->title() : "none";
    }
    NoteLog log{{kState, kShuffle, kNext, kPrevious, kNotifyTemporarlyDisableListeningForRemoteEvents}};
};

using Entries = std::vector<std::string>;

}  // namespace

TEST_F(MusicPlayerTest, StartUpSetsRepeatAllAndShuffleOnlyWhenTheSettingAsks) {
    settings->setMusicPlayerShuffleModeOn(true);
    startMusic();
    EXPECT_EQ(system().repeatMode(), SystemMusicPlayer::RepeatAll);
    EXPECT_EQ(system().shuffleMode(), SystemMusicPlayer::ShuffleSongs);
    // No track yet: the first track notification carries none.
    EXPECT_EQ(log.entries(), (Entries{kShuffle + ":2", kNext, kState + ":0", kShuffle + ":2"}));
    // Leftovers of an earlier version are gone.
    EXPECT_FALSE(std::filesystem::exists(platform::Paths::documents() + "/ambrevold/musicplayer/playlist.plist"));

    // A second start within one test. The system player is reset on its own between TearDown and
    // SetUp, so that a repeat mode left by the first start cannot satisfy the check below.
    TearDown();
    system().resetForTesting();
    SetUp();
    // The log belongs to the test object and lives through the restart, so the entries of the
    // first start have to be dropped.
    log.clear();
    settings->setMusicPlayerShuffleModeOn(false);
    startMusic();
    EXPECT_EQ(system().repeatMode(), SystemMusicPlayer::RepeatAll);
    EXPECT_EQ(system().shuffleMode(), SystemMusicPlayer::ShuffleDefault);
    // With the setting off, the leading shuffle entry of the first start is absent. The closing
    // one still comes, now with mode 0.
    EXPECT_EQ(log.entries(), (Entries{kNext, kState + ":0", kShuffle + ":0"}));
}

TEST_F(MusicPlayerTest, AnOldVersionsListsAreRemovedAtStartUp) {
    const std::string folder = world.root() + "/data/Documents/ambrevold/musicplayer";
    soundfixtures::writeText(folder + "/playlist.plist", "<plist/>");
    soundfixtures::writeText(folder + "/missing.plist", "<plist/>");
    // A file next to the two lists shows that the clean-up goes by file name and does not empty
    // the folder.
    soundfixtures::writeText(folder + "/keep.txt", "mine");
    startMusic();
    EXPECT_FALSE(std::filesystem::exists(folder + "/playlist.plist"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/missing.plist"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/keep.txt"));
}

TEST_F(MusicPlayerTest, ThePowerSongInterruptsPlayingMusicWhichPlaysOnFromWhereItPaused) {
    startWithPowerSong();
    playAll();
    loop().advance(12);
    log.clear();
    ASSERT_TRUE(music()->playPowersong());
    EXPECT_TRUE(music()->isUsingPowerSongPlayer());
    EXPECT_EQ(system().playbackState(), SystemMusicPlayer::Paused);
    EXPECT_EQ(nowPlaying(), "Sprint");
    EXPECT_DOUBLE_EQ(music()->activeMusicPlayer()->currentTime(), 0);
    // The pause of the music is not announced as a state of its own: the log holds state 1, for
    // the power song now playing, and then its track.
    EXPECT_EQ(log.entries(), (Entries{kState + ":1", kNext + ":Sprint"}));
    EXPECT_TRUE(music()->playPowersong());  // already playing: answers YES and changes nothing
    EXPECT_EQ(log.entries().size(), 2u);

    log.clear();
    // Sprint lasts 20 s, so this step ends exactly at its end and the music has had no time to
    // move past 12 s.
    loop().advance(20);  // the power song ends by itself
    EXPECT_FALSE(music()->isUsingPowerSongPlayer());
    EXPECT_FALSE(music()->isPlayingPowerSong());
    EXPECT_EQ(system().playbackState(), SystemMusicPlayer::Playing);
    EXPECT_NEAR(system().currentPlaybackTime(), 12, 1e-9);
    EXPECT_EQ(nowPlaying(), "Climb");
    EXPECT_EQ(log.entries(), (Entries{kState + ":1", kNext + ":Climb", kState + ":1"}));

    // The music went on from where it paused: 12 s of Climb, the song, then Climb from 12 s.
    loop().advance(3);
    // Pausing gives the last stretch a definite end, 12 + 3 = 15 s, before the sink is read.
    music()->pause();
    const auto played = world.played();
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[1].name, "Sprint");
    EXPECT_NEAR(played[1].toSeconds, 20, 1e-9);
    EXPECT_NEAR(played[2].fromSeconds, 12, 1e-9);
    EXPECT_NEAR(played[2].toSeconds, 15, 1e-9);
}

TEST_F(MusicPlayerTest, ThePowerSongOverPausedMusicLeavesItPausedAndStartsFromItsBeginningEachTime) {
    startWithPowerSong();
    playAll();
    music()->pause();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(music()->playPowersong());
        loop().advance(5);
        // The second round tells the difference: a song resumed where the first round stopped
        // would stand at 10 s, not 5 s.
        EXPECT_NEAR(music()->activeMusicPlayer()->currentTime(), 5, 1e-9) << round;
        music()->stop();  // any stop ends the power song
        EXPECT_FALSE(music()->isPlayingPowerSong());
        EXPECT_EQ(system().playbackState(), SystemMusicPlayer::Paused);
    }
}

TEST_F(MusicPlayerTest, SkipsDuringThePowerSong) {
    startWithPowerSong();
    playAll();
    music()->playPowersong();
    music()->skipToNext();  // the music moves on and plays again
    EXPECT_FALSE(music()->isPlayingPowerSong());
    EXPECT_EQ(nowPlaying(), "Descent");
    EXPECT_TRUE(music()->isPlaying());

    music()->playPowersong();
    music()->skipToPrevious();  // only ends the song
    EXPECT_FALSE(music()->isPlayingPowerSong());
    // A skip that reached the music would have left Descent or restarted it. Here it is used up by
    // ending the song, and the interrupted music plays on.
    EXPECT_EQ(nowPlaying(), "Descent");
    EXPECT_TRUE(music()->isPlaying());
}

TEST_F(MusicPlayerTest, MusicStartedElsewhereEndsThePowerSong) {
    startWithPowerSong();
    playAll();
    music()->playPowersong();
    // Goes to the system player directly, past the module, which has to notice the change itself
    // and give up the power song.
    system().play();  // the media keys, say
    EXPECT_FALSE(music()->isPlayingPowerSong());
    EXPECT_FALSE(music()->isUsingPowerSongPlayer());
    // State 0 is also what the module announces at start-up, before anything has played.
    EXPECT_EQ(music()->powerSongPlayer()->playbackState(), 0);
}

// The queue wraps both ways: back from Climb to Sprint, then forward from Sprint to Climb. After
// 41 s the 40 s of Climb are over and Descent is 1 s in; that change follows a forward skip and so
// counts as next.
TEST_F(MusicPlayerTest, TrackChangesCountForwardUnlessTheLastSkipWentBack) {
    startMusic();
    playAll();
    log.clear();
    music()->skipToPrevious();  // at the first track with repeat all: the last
    music()->skipToNext();
    loop().advance(41);          // Climb ends by itself
    music()->setShuffleMode(SystemMusicPlayer::ShuffleOff);
    system().setNowPlayingItem(system().nowPlayingItem());  // same track: nothing
    auto tracks = Entries{};
    // rfind with position 0 matches only at the start of the entry, so this keeps the track
    // entries and drops those for state, shuffle and the remote mask.
    for (const auto& e : log.entries())
        if (e.rfind(kNext, 0) == 0 || e.rfind(kPrevious, 0) == 0) tracks.push_back(e);
    EXPECT_EQ(tracks, (Entries{kPrevious + ":Sprint", kNext + ":Climb", kNext + ":Descent"}));
}

// In Climb, 40 s long, 20 + 15 gives 35 s. Only 5 s are then left, so the second jump goes to the
// next track instead of past the end.
TEST_F(MusicPlayerTest, SeeksJumpFifteenSecondsOrMoveToTheNeighbouringTrackEdge) {
    startMusic();
    playAll();
    loop().advance(20);
    music()->seekForward();
    EXPECT_NEAR(system().currentPlaybackTime(), 35, 1e-9);
    music()->seekForward();  // within the last 15 s: the next track
    EXPECT_EQ(nowPlaying(), "Descent");
    loop().advance(10);
    music()->seekBackward();  // within the first 15 s: the track's start
    EXPECT_EQ(nowPlaying(), "Descent");
    EXPECT_NEAR(system().currentPlaybackTime(), 0, 1e-9);
    loop().advance(20);
    // At 20 s the position is beyond the first 15 s, so the jump stays inside the track: 20 - 15 =
    // 5 s.
    music()->seekBackward();
    EXPECT_NEAR(system().currentPlaybackTime(), 5, 1e-9);
    // Progress is a fraction of the current track: half of Descent's 30 s is 15 s.
    music()->setPlaybackProgress(0.5f);
    EXPECT_NEAR(system().currentPlaybackTime(), 15, 1e-9);
    EXPECT_NEAR(music()->currentPlaybackProgress(), 0.5f, 1e-6);
}

TEST_F(MusicPlayerTest, ShuffleTogglesBetweenOffAndSongs) {
    startMusic();
    struct Case {
        std::int32_t from, to;
    } cases[] = {{0, 1}, {1, 2}, {2, 1}, {3, 1}};
    // Only off (1) leads to songs (2); the other starting modes, 0, 2 and 3, lead to off.
    for (const auto& c : cases) {
        system().setShuffleMode(c.from);
        // The starting mode is set on both the system player and KVMusicPlayer, so that they agree
        // before the toggle. The log is cleared after that, leaving the toggle's single entry.
        KVMusicPlayer::iPodMusicPlayer()->setShuffleMode(c.from);
        log.clear();
        music()->toggleShuffleMode();
        EXPECT_EQ(music()->shuffleMode(), c.to) << c.from;
        EXPECT_EQ(system().shuffleMode(), c.to) << c.from;
        EXPECT_EQ(log.entries(), (Entries{kShuffle + ":" + std::to_string(c.to)})) << c.from;
    }
}

TEST_F(MusicPlayerTest, APowerSongGoneFromTheLibraryIsForgottenAtTheNextStart) {
    // An id that matches no track in the library. The start puts it back to 0, which stands for no
    // power song, and has the delegate save the settings.
    settings->setPowerSongId(12345);
    startMusic();
    EXPECT_EQ(settings->powerSongId(), 0u);
    EXPECT_FALSE(music()->isPowerSongSet());
    EXPECT_GE(delegate->saveSettingsCalls, 1);
    EXPECT_FALSE(music()->playPowersong());

    // A song chosen while the module runs takes effect at once, without another start.
    music()->setPowerSong(world.track("Alpine/02 Descent.wav"));
    EXPECT_TRUE(music()->isPowerSongSet());
    EXPECT_EQ(music()->powerSong()->title(), "Descent");
    EXPECT_TRUE(music()->playPowersong());
}

TEST_F(MusicPlayerTest, AnEmptyCollectionChangesNothingButIsStillAnnounced) {
    startMusic();
    playAll();
    log.clear();
    music()->setQueueWithItemCollection({});
    // This is the notification that makes RemoteControlModule ignore toggles for half a second. No
    // track or state entry comes with it, as the queue is untouched.
    EXPECT_EQ(log.entries(), (Entries{kNotifyTemporarlyDisableListeningForRemoteEvents}));
    EXPECT_EQ(nowPlaying(), "Climb");
    EXPECT_TRUE(music()->isPlaying());
}

TEST_F(MusicPlayerTest, TimeTexts) {
    struct Case {
        double seconds;
        const char* elapsed;
        const char* remaining;
    } cases[] = {{0, "00:00", "-00:00"},    {59.4, "00:59", "-00:59"}, {59.6, "00:00", "-00:00"},
                 {119.7, "01:00", "-01:00"}, {125, "02:05", "-02:05"}, {3600, "60:00", "-60:00"}};
    // The remaining form only puts a minus sign in front. Minutes are not carried into hours, so
    // 3600 s reads 60:00.
    for (const auto& c : cases) {
        EXPECT_EQ(KVMusicPlayerModule::timeString(c.seconds), c.elapsed) << c.seconds;
        EXPECT_EQ(KVMusicPlayerModule::timeString(c.seconds, true), c.remaining) << c.seconds;
    }
    startMusic();
    EXPECT_EQ(music()->remainingTimeAsString(), "-00:00");  // nothing to play: zeros
    // Without a track there is no length to divide by, and progress still has to read 0.
    EXPECT_EQ(music()->currentPlaybackProgress(), 0);
    playAll();
    // Seconds are rounded, not cut off: 12.4 s elapsed reads 00:12, and the remaining 40 - 12.4 =
    // 27.6 s reads 28, so the two texts add up to the total.
    loop().advance(12.4);
    EXPECT_EQ(music()->currentPlaybackTimeAsString(), "00:12");
    EXPECT_EQ(music()->totalPlayTimeAsString(), "00:40");
    EXPECT_EQ(music()->remainingTimeAsString(), "-00:28");
}
