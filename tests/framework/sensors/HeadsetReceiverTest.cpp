// The headset-jack heart-rate receiver through the sensor hub: its listener, the decoder and a
// microphone that hears a signal made here (a recording played one second per second of the
// virtual clock, on a thread of its own).
#include "SensorTestHarness.h"

#include <thread>

#include "framework/device/KVAudioSessionModule.h"
#include "framework/sensors/KVDongleConnection.h"
#include "platform/ApplicationEvents.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/FileAudioCapture.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "support/HeartSignals.h"

namespace sensors_test {
namespace {

using heartsignals::Signal;

// Names of the notifications posted, in order.
class NameLog {
public:
    // Each observer's lambda captures this, so the log has to stay where it was built; a copy or
    // move would leave the observers writing to the old object.
    explicit NameLog(std::initializer_list<const char*> watched) {
        for (const char* n : watched)
            bag_.add(platform::NotificationCenter::defaultCenter().addObserver(
                n, nullptr, [this](const platform::Notification& note) { names.push_back(note.name); }));
    }
    std::size_t count(const std::string& name) const { return std::size_t(std::count(names.begin(), names.end(), name)); }
    std::vector<std::string> names;

private:
    // Members are destroyed in reverse order, so the bag goes before names, the vector its
    // observers write to.
    platform::ObserverBag bag_;
};

// Beats and noise both end at `seconds`, so a test that plays longer has to ask for more, as the
// background test does with 200.
Signal uncoded(double bpm, double seconds = 60) {
    Signal s;
    s.uncodedBeats(0.5, seconds, bpm);
    s.noise(0, seconds, 3000);
    return s;
}

// The decoder, the audio session, the music player and the microphone factory are shared by the
// whole process. The fixture therefore resets them around each test, or a route, a volume or a
// strap id would leak into the next one.
class HeadsetReceiverTest : public SensorFrameworkTest {
protected:
    void SetUp() override {
        SensorFrameworkTest::SetUp();
        platform::AudioSession::shared().resetForTesting();
        platform::SystemMusicPlayer::shared().resetForTesting();
        KVDongleConnection::resetSharedForTesting();
    }
    void TearDown() override {
        SensorFrameworkTest::TearDown();  // the listener goes with the hub and stops the receiver
        KVDongleConnection::resetSharedForTesting();
        // The factory is static and would otherwise keep handing this test's signal to later
        // tests.
        platform::AudioCapture::setFactory(nullptr);
        platform::AudioSession::shared().resetForTesting();
    }

    // The microphone hears `s` from the receiver's start on.
    static void hear(const Signal& s) { platform::AudioCapture::setFactory(platform::FileAudioCapture::forPcm(s.pcm())); }

    // The application's start with the receiver switched on and `strap` paired.
    void startWithReceiver(int strap) {
        // Both settings are written before the modules start, so the receiver finds them at its
        // start and needs no change notification. A positive `strap` is a coded strap's id, -1
        // stands for an uncoded one.
        settings->setSixtyBeatEnabled(true);
        settings->setPairedAmbrevoldSensorCode(strap);
        start({SessionModule::moduleClass(), KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(),
               KVAudioSessionModule::moduleClass(), KVHeartrateModule::moduleClass(), KVCadenceModule::moduleClass(),
               KVSensorModule::moduleClass()});
        startSensors();
        loop().runUntilIdle();
    }
    // The setting comes first because the notification carries no value: whoever hears it has to
    // read the new state from the settings.
    void switchTo(bool on) {
        settings->setSixtyBeatEnabled(on);
        postNotificationNameObjectUserObject(kNotifySixtyBeatEnabledChanged, nullptr);
        loop().runUntilIdle();
    }
    // Static like the two below, so a lambda running on another thread can call it without
    // capturing the fixture.
    static std::shared_ptr<KVAmbrevoldSensorListener> receiver() {
        return KVSensorModule::sharedKVSensorModule()->ambrevoldListener();
    }
    static std::shared_ptr<KVSensor> sensor() { return receiver()->heartrateSensor(); }
    static std::shared_ptr<KVDongleConnection> decoder() { return KVDongleConnection::sharedKVDongleConnection(); }
};

TEST_F(HeadsetReceiverTest, SwitchedOnWithTheReceiverPluggedInItConnectsOnceAndPassesHeartRatesOnTheMainThread) {
    hear(uncoded(60));
    // Made before the start, so that the very first status change is logged too.
    SensorLog log;
    startWithReceiver(-1);
    // Connected with the decoder's first presence report, and only once.
    EXPECT_EQ(log.statuses(sensor()), std::vector<int>{KVSensor::kStatusConnected});
    // A repeated presence report changes nothing and must not post a second "connected".
    decoder()->setIsDongleConnected(true);
    EXPECT_EQ(log.statuses(sensor()), std::vector<int>{KVSensor::kStatusConnected});
    auto audio = KVAudioSessionModule::sharedKVAudioSessionModule();
    EXPECT_TRUE(audio->recordingEnabled());
    EXPECT_EQ(audio->activeCount(), 1);
    EXPECT_EQ(platform::AudioSession::shared().category(), platform::AudioSession::Category::PlayAndRecord);

    startRide();
    advance(30);
    const auto values = log.values(sensor());
    // At about one reading a second, 30 s could give some 30; asking for 20 leaves the decoder
    // time to find the first beats.
    ASSERT_GE(values.size(), 20u);
    EXPECT_EQ(values.back(), 60);
    // The rates are decoded on another thread, so this holds only if the listener hands them over
    // to the main loop before posting.
    for (const auto& e : log.events) EXPECT_TRUE(e.onMainThread) << e.name;
    EXPECT_EQ(KVHeartrateModule::sharedKVHeartrateModule()->currentHeartrate(), 60);
    EXPECT_EQ(KVHeartrateModule::sharedKVHeartrateModule()->activeSensor(), sensor());
    ASSERT_TRUE(sensor()->hardwareInfo());
    EXPECT_EQ(sensor()->hardwareInfo()->vendor(), "ambrevold");
    EXPECT_EQ(sensor()->hardwareInfo()->connectionType(), "5.3 kHz");
    EXPECT_EQ(sensor()->hardwareInfo()->name(), "");

    // Off: not connected, the audio session given back, nothing more heard.
    switchTo(false);
    EXPECT_EQ(log.statuses(sensor()).back(), KVSensor::kStatusNotConnected);
    EXPECT_FALSE(audio->recordingEnabled());
    EXPECT_EQ(audio->activeCount(), 0);
    EXPECT_FALSE(decoder()->isListening());
    // Only about 30 s of the 60 s signal have been played, so beats would still arrive in the next
    // 10 s if the receiver went on listening.
    const auto heard = log.values(sensor()).size();
    advance(10);
    EXPECT_EQ(log.values(sensor()).size(), heard);
}

// Two sources report at once: the receiver hears strap 3 at 90, the library's sensor named "Strap"
// sends 120. Their different rates and names show which one a value or a hardware record came
// from.
TEST_F(HeadsetReceiverTest, ACodedStrapNamesItsIdAndAnUnpluggedReceiverLeavesTheRideTheLibrarysRecord) {
    Signal s;
    s.codedBeats(1.0, 60, 90, 3);
    s.noise(0, 60, 3000);
    hear(s);
    fake->addSensor({ps::kCodeHeartrate, "hr", 1, true, -50.0f, std::nullopt, ps::BtleCommonData{"Acme", "Strap", "2.0"}});
    SensorLog log;
    startWithReceiver(3);
    fake->setState(ps::kStateActive);
    loop().runUntilIdle();
    startRide();
    fake->heartrate(fake->connection(ps::kCodeHeartrate), 120, 3, 3000);
    advance(20);
    EXPECT_EQ(log.values(sensor()).back(), 90);
    ASSERT_TRUE(sensor()->hardwareInfo());
    EXPECT_EQ(sensor()->hardwareInfo()->connectionType(), "5.3 kHz coded 3");

    // Unplugged: not connected, its record emptied, its beats dropped.
    platform::AudioSession::shared().route().set("MicrophoneBuiltIn");
    loop().runUntilIdle();
    EXPECT_EQ(sensor()->sensorStatus(), KVSensor::kStatusNotConnected);
    // The record object itself stays and is only emptied, so the ride must check for an empty
    // record and not just for a null one.
    EXPECT_TRUE(sensor()->hardwareInfo()->isEmpty());
    const auto heard = log.values(sensor()).size();
    advance(5);
    EXPECT_EQ(log.values(sensor()).size(), heard);
    // The ride keeps the strap of the library, not an empty record.
    auto ride = SensorFrameworkTest::ride();
    sessions()->stopSession();
    loop().runUntilIdle();
    ASSERT_TRUE(ride->heartRateSensorHardwareInfo());
    EXPECT_EQ(ride->heartRateSensorHardwareInfo()->name(), "Strap");
}

TEST_F(HeadsetReceiverTest, PairingStoresTheStrapHeardMostAndTheReceiverListensToThatOne) {
    // Eight groups of strap 5, one of a neighbour's strap 7 (the last decoded when pairing
    // ends), then strap 5 beating at 66.7 per minute.
    Signal s;
    // The groups start at 1.2 s and follow 0.9 s apart: strap 5 from 1.2 to 7.5 s, strap 7 at 8.4
    // s. The steady beats then go on at 9.3 s. Taking the last strap heard would store 7, taking
    // the most frequent stores 5.
    double beat = 1.2;
    for (int id : {5, 5, 5, 5, 5, 5, 5, 5, 7}) {
        s.group(beat, id);
        beat += 0.9;
    }
    s.codedBeats(beat, 60, 60 / 0.9, 5);
    hear(s);
    SensorLog log;
    NameLog done({kNotifyPairingAmbrevoldSensorsDone, kNotifySensorStatusChangedForSensor});
    startWithReceiver(0);
    receiver()->startPairing();
    EXPECT_EQ(log.statuses(sensor()), (std::vector<int>{KVSensor::kStatusConnected, KVSensor::kStatusListening}));
    // Counted from here, so that saves made during the start do not matter.
    const int saves = delegate->saveSettingsCalls;

    // Less than the 15 s after which pairing gives up on coded straps, so it is the groups heard
    // that end it here.
    advance(12);
    EXPECT_EQ(log.statuses(sensor()).back(), KVSensor::kStatusConnected);
    EXPECT_EQ(done.names.back(), kNotifyPairingAmbrevoldSensorsDone);  // after the status change
    EXPECT_EQ(done.count(kNotifyPairingAmbrevoldSensorsDone), 1u);
    EXPECT_EQ(settings->pairedAmbrevoldSensorCode(), 5);
    EXPECT_EQ(delegate->saveSettingsCalls, saves + 1);
    EXPECT_EQ(decoder()->strapId(), 5);

    advance(30);
    ASSERT_FALSE(log.values(sensor()).empty());
    // One beat each 0.9 s is 60 / 0.9 = 66.7 per minute, reported rounded as 67.
    EXPECT_EQ(log.values(sensor()).back(), 67);
    EXPECT_EQ(sensor()->hardwareInfo()->connectionType(), "5.3 kHz coded 5");
}

TEST_F(HeadsetReceiverTest, PairingThatHearsNoCodedStrapStoresAnUncodedOne) {
    hear(uncoded(70));
    SensorLog log;
    // Strap 4 is stored beforehand, so the -1 expected below can only come from the pairing.
    startWithReceiver(4);
    receiver()->startPairing();
    advance(18);
    EXPECT_EQ(settings->pairedAmbrevoldSensorCode(), -1);
    EXPECT_EQ(decoder()->strapId(), -1);
    EXPECT_EQ(sensor()->sensorStatus(), KVSensor::kStatusConnected);
    advance(20);
    EXPECT_EQ(log.values(sensor()).back(), 70);
}

TEST_F(HeadsetReceiverTest, HeartRatesAreDroppedUnlessConnected) {
    // With an empty signal and the virtual clock standing still, the rates told by hand are the
    // only ones that can reach the log.
    hear(Signal());
    SensorLog log;
    startWithReceiver(-1);
    // As the decoder tells them: from its own thread.
    auto tell = [](int bpm) { std::thread([bpm] { receiver()->heartBeat(bpm); }).join(); };
    tell(80);
    // The thread has been joined, but its rate is only queued for the main thread; the log sees it
    // once the loop runs.
    loop().runUntilIdle();
    EXPECT_EQ(log.values(sensor()), std::vector<float>{80});
    receiver()->startPairing();  // listening
    tell(81);
    switchTo(false);  // not connected
    tell(82);
    loop().runUntilIdle();
    EXPECT_EQ(log.values(sensor()), std::vector<float>{80});
}

TEST_F(HeadsetReceiverTest, SwitchingOffDuringPairingStoresNothingAndThePairingGoesOnLater) {
    hear(uncoded(70));
    startWithReceiver(2);
    receiver()->startPairing();
    // Short of the 15 s an uncoded result needs, so the pairing is still open when the receiver is
    // switched off.
    advance(5);
    switchTo(false);
    EXPECT_EQ(sensor()->sensorStatus(), KVSensor::kStatusNotConnected);
    EXPECT_TRUE(decoder()->isPairing());
    // With the receiver off no sound is heard, so these 20 s do not count towards the pairing and
    // strap 2 stays stored.
    advance(20);
    EXPECT_EQ(settings->pairedAmbrevoldSensorCode(), 2);
    switchTo(true);
    // The open pairing shows in the status: the receiver comes back as "listening", not as
    // "connected".
    EXPECT_EQ(sensor()->sensorStatus(), KVSensor::kStatusListening);
    advance(20);  // a new start: its clock passes 15 s of sound again
    EXPECT_EQ(settings->pairedAmbrevoldSensorCode(), -1);
    EXPECT_EQ(sensor()->sensorStatus(), KVSensor::kStatusConnected);
}

TEST_F(HeadsetReceiverTest, LoudPlaybackWarnsOncePerCrossingAndOnlyWhileSomethingPlays) {
    hear(Signal());
    startWithReceiver(-1);
    NameLog volume({kNotifyAmbrevoldDongleSystemVolumeAboveThresholdWarning, kNotifyAmbrevoldDongleSystemVolumeBelowThreshold});
    const std::string above = kNotifyAmbrevoldDongleSystemVolumeAboveThresholdWarning;
    const std::string below = kNotifyAmbrevoldDongleSystemVolumeBelowThreshold;
    auto& session = platform::AudioSession::shared();
    auto& music = platform::SystemMusicPlayer::shared();
    session.otherAudioIsPlaying().set(true);  // the rider's music plays

    music.setVolume(0.8f);  // the phone's one volume
    EXPECT_EQ(volume.names, std::vector<std::string>{above});
    EXPECT_TRUE(receiver()->volumeAboveInterferenceThreshold());
    // Both values lie above the threshold, so neither is a new crossing and no second warning
    // follows.
    music.setVolume(0.9f);
    music.setVolume(0.76f);
    EXPECT_EQ(volume.names, std::vector<std::string>{above});
    // The threshold itself counts as below: 0.76 was still loud, 0.75 no longer is.
    music.setVolume(0.75f);
    EXPECT_EQ(volume.names, (std::vector<std::string>{above, below}));

    // The music stops: every check of the volume (each 30 s) says below.
    session.otherAudioIsPlaying().set(false);
    music.setVolume(0.9f);
    advance(60);
    // Unlike the warning, "below" is repeated: once for the change to 0.9 and once for each of the
    // two checks in the 60 s, three more in all.
    EXPECT_EQ(volume.names, (std::vector<std::string>{above, below, below, below, below}));
    EXPECT_FALSE(receiver()->volumeAboveInterferenceThreshold());

    // Our own speech is loud playback too.
    auto audio = KVAudioSessionModule::sharedKVAudioSessionModule();
    audio->notifyDisableMusic();
    // Called directly so the test need not wait for the next 30 s check. The volume still stands
    // at 0.9 and no other audio plays, so only the speech can cause the warning.
    receiver()->checkSystemVolume();
    EXPECT_EQ(volume.names.back(), above);
    audio->notifyEnableMusic();
    receiver()->checkSystemVolume();
    EXPECT_EQ(volume.names.back(), below);

    // Not connected: below, whatever plays.
    session.otherAudioIsPlaying().set(true);
    platform::AudioSession::shared().route().set("MicrophoneBuiltIn");
    loop().runUntilIdle();
    receiver()->checkSystemVolume();
    EXPECT_EQ(volume.names.back(), below);
}

TEST_F(HeadsetReceiverTest, TheBackgroundStopsTheReceiverOnlyWithoutARideOrCountdown) {
    hear(uncoded(60, 200));
    // Nothing plays in this test, so each check of the volume posts "below" and the count of names
    // is the count of checks.
    NameLog volume({kNotifyAmbrevoldDongleSystemVolumeBelowThreshold});
    startWithReceiver(-1);
    auto& center = platform::NotificationCenter::defaultCenter();

    center.post(platform::kApplicationDidEnterBackground, nullptr);
    loop().runUntilIdle();
    EXPECT_FALSE(decoder()->isListening());
    EXPECT_EQ(sensor()->sensorStatus(), KVSensor::kStatusNotConnected);
    EXPECT_EQ(KVAudioSessionModule::sharedKVAudioSessionModule()->activeCount(), 0);

    center.post(platform::kApplicationWillEnterForeground, nullptr);
    loop().runUntilIdle();
    EXPECT_TRUE(decoder()->isListening());
    EXPECT_EQ(sensor()->sensorStatus(), KVSensor::kStatusConnected);
    // Taken after the return has been handled, so only the delayed check can add to it.
    const auto checks = volume.names.size();
    advance(1);  // the volume is looked at a second after coming back
    EXPECT_EQ(volume.names.size(), checks + 1);

    // A countdown or a ride keeps it listening.
    postNotificationNameObjectUserObject(kNotifySessionCountdownDidStart, nullptr);
    center.post(platform::kApplicationDidEnterBackground, nullptr);
    EXPECT_TRUE(decoder()->isListening());
    postNotificationNameObjectUserObject(kNotifySessionCountdownDidStop, nullptr);
    startRide();
    advance(10);
    center.post(platform::kApplicationDidEnterBackground, nullptr);
    loop().runUntilIdle();
    EXPECT_TRUE(decoder()->isListening());
    // A new log, so that it holds just the readings of the 10 s spent in the background.
    SensorLog log;
    advance(10);
    EXPECT_EQ(log.values(sensor()), std::vector<float>(10, 60));  // one reading a second
}

TEST_F(HeadsetReceiverTest, AMicrophoneThatDoesNotStartLeavesTheSensorNotConnected) {
    platform::AudioCapture::setFactory([] {
        // The capture object is made, but opening its source fails: a null source with the reason
        // in `why`, which the error message has to repeat in brackets.
        return std::make_unique<platform::FileAudioCapture>([](std::string* why) {
            *why = "no such device";
            return std::unique_ptr<platform::AudioSource>();
        });
    });
    SensorLog log;
    // Captured around the start alone, since that is when the microphone is opened and the error
    // written.
    testing::internal::CaptureStderr();
    startWithReceiver(-1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: the audio input did not start (no such device)"), std::string::npos) << err;
    EXPECT_FALSE(decoder()->isListening());
    EXPECT_EQ(sensor()->sensorStatus(), KVSensor::kStatusNotConnected);
    // No status was posted at all: the sensor never became connected, rather than connecting and
    // dropping out again.
    EXPECT_TRUE(log.statuses(sensor()).empty());
}

TEST_F(HeadsetReceiverTest, TheNoiseThresholdComesFromTheSettings) {
    hear(uncoded(60));
    settings->setHrmDongleNoiseThreshold(25000);  // above the pulses
    SensorLog log;
    startWithReceiver(-1);
    advance(20);
    EXPECT_EQ(decoder()->noiseThreshold(), 25000);
    for (float v : log.values(sensor())) EXPECT_EQ(v, 0);  // only the silence's zeros
    // Now below the pulses. The notification makes the running decoder take the new threshold
    // over, without a restart of the receiver.
    settings->setHrmDongleNoiseThreshold(15000);
    postNotificationNameObjectUserObject(kNotifySettingsData, nullptr);
    advance(20);
    EXPECT_EQ(log.values(sensor()).back(), 60);
}

}  // namespace
}  // namespace sensors_test
