// The audio session: category, mixing and ducking; the use count; the music held paused
// around overlapping speech.
#include "DeviceModulesHarness.h"

#include <atomic>
#include <thread>

#include "platform/audio/AudioSession.h"

using namespace devicetest;
using platform::AudioSession;
using platform::SystemMusicPlayer;

namespace {

// Drives the audio session through started modules and reads the outcome from the shared
// AudioSession, the counters of audio() and a log of notifications. Speech is imitated by posting
// kNotifyDisableMusic and kNotifyEnableMusic, a use of the session by setActive and setInActive.
// The AudioSession is one object for the whole process, so the tests that compare its category or
// activation history reset it first.
class AudioSessionTest : public DeviceModulesTest {
protected:
    void SetUp() override {
        DeviceModulesTest::SetUp();
        start({SessionModule::moduleClass(), KVAudioSessionModule::moduleClass(), RemoteControlModule::moduleClass(),
               KVMusicPlayerModule::moduleClass()});
    }
    // A failed ASSERT_TRUE leaves only this helper, not the calling test. The second that passes
    // gives the music a stretch at its starting gain, which the ducking test later finds as
    // played[0].
    void playMusic() {
        music()->setQueueWithItemCollection(allSongs());
        ASSERT_TRUE(music()->isPlaying());
        loop().advance(1);
    }
    static AudioSession& session() { return AudioSession::shared(); }
    NoteLog log{{kNotifyTemporarlyDisableListeningForRemoteEvents, kNotifyKVMusicPlayerPlaybackStateDidChange,
                 kNotifyAudioSessionBeginInterruption, kNotifyAudioSessionEndInterruption}};
};

}  // namespace

TEST_F(AudioSessionTest, CategoryMixingAndDuckingFollowThePauseMusicSettingAndRecording) {
    // Without recording the setting picks one of two: pausing goes with mixing, not pausing with
    // ducking. With recording the setting makes no difference, so the last two rows expect the
    // same result.
    struct Case {
        bool pauseMusic, recording;
        AudioSession::Category category;
        bool mix, duck, speaker;
    } cases[] = {
        {true, false, AudioSession::Category::MediaPlayback, true, false, false},
        {false, false, AudioSession::Category::MediaPlayback, false, true, false},
        {true, true, AudioSession::Category::PlayAndRecord, true, false, true},
        {false, true, AudioSession::Category::PlayAndRecord, true, false, true},
    };
    for (const auto& c : cases) {
        // Reset for each row, so that a value left by the row before cannot pass for the result of
        // this one.
        session().resetForTesting();
        settings->setVfbPauseMusic(c.pauseMusic);
        audio()->enableRecording(c.recording);
        EXPECT_EQ(session().category(), c.category) << c.pauseMusic << c.recording;
        EXPECT_EQ(session().mixWithOthers(), c.mix) << c.pauseMusic << c.recording;
        EXPECT_EQ(session().otherMixableAudioShouldDuck(), c.duck) << c.pauseMusic << c.recording;
        EXPECT_EQ(session().overrideCategoryDefaultToSpeaker(), c.speaker) << c.pauseMusic << c.recording;
    }
    // A settings change sets the session up again: the switch takes effect at once.
    session().resetForTesting();
    audio()->enableRecording(false);
    settings->setVfbPauseMusic(false);
    postNotificationNameObjectUserObject(kNotifySettingsData, nullptr);
    EXPECT_TRUE(session().otherMixableAudioShouldDuck());
}

TEST_F(AudioSessionTest, UsesAreCountedAndTheSessionIsActiveWhileOneIsHeld) {
    session().resetForTesting();
    audio()->setActive();
    audio()->setActive();
    EXPECT_EQ(audio()->activeCount(), 2);
    audio()->setInActive();
    EXPECT_TRUE(session().isActive());
    audio()->setInActive();
    EXPECT_FALSE(session().isActive());
    EXPECT_EQ(audio()->activeCount(), 0);
    audio()->setInActive();  // unmatched: deactivates again, the count stays at 0
    EXPECT_EQ(audio()->activeCount(), 0);
    // Five calls leave four entries: each setActive adds true, the release from 2 to 1 adds
    // nothing, and the release to 0 and the unmatched one each add false.
    EXPECT_EQ(session().activationHistory(), (std::vector<bool>{true, true, false, false}));

    // Switching recording while in use: off, new category, on again.
    audio()->setActive();
    audio()->enableRecording(true);
    // The last three entries are new: true from setActive, then false and true from
    // enableRecording.
    EXPECT_EQ(session().activationHistory(), (std::vector<bool>{true, true, false, false, true, false, true}));
    EXPECT_EQ(session().category(), AudioSession::Category::PlayAndRecord);
    audio()->setInActive();
}

TEST_F(AudioSessionTest, UsesTakenAndGivenBackOnAnotherThreadAreNotLost) {
    // The voice coach takes and gives back its use on its own thread while the main thread
    // does the same: every change runs on the main thread, so the count ends where it began.
    constexpr int kPairs = 200;
    std::atomic<bool> finished{false};
    std::thread speech([&] {
        // Both threads make matched pairs, so a give-back that got lost would leave the count
        // above 0.
        for (int i = 0; i < kPairs; ++i) {
            audio()->setActive();
            audio()->setInActive();
        }
        finished = true;
    });
    for (int i = 0; i < kPairs; ++i) {
        audio()->setActive();
        // Running the loop while the main thread holds its use lets changes from the speech thread
        // land between the take and the give-back, so the two really interleave.
        loop().runUntilIdle();
        audio()->setInActive();
    }
    // The loop has to keep turning until the speech thread is done, because that thread's changes
    // are carried out here. Joining straight away would stop the loop they depend on.
    ASSERT_TRUE(loop().runUntil([&] { return finished.load(); }, 20));
    speech.join();
    EXPECT_EQ(audio()->activeCount(), 0);
    EXPECT_FALSE(session().isActive());
}

TEST_F(AudioSessionTest, OverlappingSpeechPausesTheMusicOnceAndResumesItAfterTheLast) {
    music()->setShuffleMode(SystemMusicPlayer::ShuffleSongs);
    playMusic();
    // Cleared after the music has started, so that index 0 below is the first entry of the pause.
    log.clear();
    postNotificationNameObjectUserObject(kNotifyDisableMusic, nullptr);
    EXPECT_FALSE(music()->isPlaying());
    EXPECT_TRUE(audio()->musicPlayerWasPaused());
    EXPECT_EQ(audio()->musicPlayerShuffleModeBeforePausing(), SystemMusicPlayer::ShuffleSongs);
    // The second request finds the music already paused and only raises the counter to 2.
    postNotificationNameObjectUserObject(kNotifyDisableMusic, nullptr);
    EXPECT_EQ(audio()->disableCounter(), 2);
    // The resume must bring back the mode remembered at the first pause, so the current mode is
    // made different from it; otherwise the check for ShuffleSongs would prove nothing.
    music()->setShuffleMode(SystemMusicPlayer::ShuffleOff);  // changed meanwhile
    // The counter goes from 2 to 1: one speech is still running, so the music stays paused.
    postNotificationNameObjectUserObject(kNotifyEnableMusic, nullptr);
    EXPECT_FALSE(music()->isPlaying());
    postNotificationNameObjectUserObject(kNotifyEnableMusic, nullptr);
    EXPECT_TRUE(music()->isPlaying());
    EXPECT_EQ(music()->shuffleMode(), SystemMusicPlayer::ShuffleSongs);
    EXPECT_EQ(audio()->disableCounter(), 0);
    // Each pause and resume is announced first, so that it is never taken for a click.
    const auto& e = log.entries();
    // The checks below read e[2] and search from e.begin() + 3, which needs at least four entries.
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[0], kNotifyTemporarlyDisableListeningForRemoteEvents);
    EXPECT_EQ(e[2], std::string(kNotifyKVMusicPlayerPlaybackStateDidChange) + ":2");
    const auto resume = std::find(e.begin() + 3, e.end(), std::string(kNotifyKVMusicPlayerPlaybackStateDidChange) + ":1");
    ASSERT_NE(resume, e.end());
    // The search stops at the resume entry and returns that position when it finds nothing, so
    // "not equal" means the announcement came before the resume.
    EXPECT_NE(std::find(e.begin() + 3, resume, kNotifyTemporarlyDisableListeningForRemoteEvents), resume);

    // An extra enable clamps at 0 and starts nothing.
    music()->pause();
    postNotificationNameObjectUserObject(kNotifyEnableMusic, nullptr);
    EXPECT_EQ(audio()->disableCounter(), 0);
    EXPECT_FALSE(music()->isPlaying());
}

TEST_F(AudioSessionTest, MusicThatWasNotPlayingIsNeitherPausedNorStarted) {
    postNotificationNameObjectUserObject(kNotifyDisableMusic, nullptr);
    EXPECT_FALSE(audio()->musicPlayerWasPaused());
    postNotificationNameObjectUserObject(kNotifyEnableMusic, nullptr);
    EXPECT_FALSE(music()->isPlaying());
    // Stopped, not Paused, shows that the player was left alone: pausing a stopped player would
    // have moved it to Paused.
    EXPECT_EQ(system().playbackState(), SystemMusicPlayer::Stopped);
}

TEST_F(AudioSessionTest, WithoutPauseMusicTheMusicIsDuckedUnlessTheMicrophoneListens) {
    settings->setVfbPauseMusic(false);
    // The modules were started in SetUp, before the setting changed, so the session is set up
    // again to take it over.
    audio()->setupAudioSession();
    playMusic();
    // The voice coach: a use of the session and a music pause request around the speech.
    audio()->setActive();
    postNotificationNameObjectUserObject(kNotifyDisableMusic, nullptr);
    // The request to pause is answered by ducking alone, so the music plays on through the speech.
    EXPECT_TRUE(music()->isPlaying());
    loop().advance(3);
    postNotificationNameObjectUserObject(kNotifyEnableMusic, nullptr);
    audio()->setInActive();
    loop().advance(1);

    audio()->enableRecording(true);  // play and record: ducking off, so the music pauses
    postNotificationNameObjectUserObject(kNotifyDisableMusic, nullptr);
    EXPECT_FALSE(music()->isPlaying());
    postNotificationNameObjectUserObject(kNotifyEnableMusic, nullptr);
    EXPECT_TRUE(music()->isPlaying());
    music()->pause();

    // What was heard: full, ducked during the speech, full again.
    const auto played = world.played();
    // The first three stretches are the second from playMusic, the 3 s of speech and the second
    // after it. More may follow, since the music is paused and resumed once again under recording.
    ASSERT_GE(played.size(), 3u);
    EXPECT_FLOAT_EQ(played[0].gain, 1);
    EXPECT_NEAR(played[1].toSeconds - played[1].fromSeconds, 3, 1e-9);
    EXPECT_FLOAT_EQ(played[1].gain, AudioSession::kDuckedGain);
    EXPECT_FLOAT_EQ(played[2].gain, 1);
}

TEST_F(AudioSessionTest, InterruptionsAreAnnouncedAndTheEndReactivatesOnlyAHeldSession) {
    log.clear();
    session().beginInterruption();
    // No use is held here, so the end of the interruption leaves the session inactive.
    session().endInterruption(0);
    EXPECT_FALSE(session().isActive());
    audio()->setActive();
    session().beginInterruption();
    // Called on the session itself and not through audio(), so the use taken above is still
    // counted when the interruption ends.
    session().setActive(false);  // the platform took it
    session().endInterruption(0);
    EXPECT_TRUE(session().isActive());
    // Both interruptions are announced with begin and end, whether or not a use was held.
    EXPECT_EQ(log.entries(), (std::vector<std::string>{kNotifyAudioSessionBeginInterruption, kNotifyAudioSessionEndInterruption,
                                                        kNotifyAudioSessionBeginInterruption, kNotifyAudioSessionEndInterruption}));
    audio()->setInActive();
}
