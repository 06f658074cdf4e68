// The microphone: a recording heard one second per second of the main loop's clock, and a real
// PulseAudio server's source (a null sink's monitor, fed by our own output), with the route that
// a source's ports give.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/FileAudioCapture.h"
#include "platform/audio/PulseAudioCapture.h"
#include "platform/audio/PulseAudioOutput.h"
#include "platform/audio/SystemMusicPlayer.h"
#include "support/AudioTestEnvironment.h"
#include "support/PulseServer.h"
#include "support/CannotRunHere.h"

using namespace platform;

namespace {

// What a capture handed over.
struct Heard {
    // Samples of the one channel handed over: 8000 for a second at 8 kHz.
    std::size_t count;
    double rate;
    std::int64_t deliveredMs;
    // The two ends of a block are enough to tell which second of the test recording it holds and
    // whether silence had begun.
    std::int16_t first, last;
    int peak;
    bool onMainThread;
};

// Collects blocks on whichever thread the capture calls from, while the test reads copies; the
// mutex guards the vector between them. The handler keeps a plain pointer to the log, so the
// capture must be stopped before the log goes.
class HeardLog {
public:
    // Reads the first and the last sample, so a block must hold at least one. The peak is worked
    // out before the lock is taken, to hold it briefly.
    AudioCapture::Handler handler() {
        return [this](const AudioCapture::Block& b) {
            int peak = 0;
            // Widened to int before abs, as the magnitude of -32768 does not fit in 16 bits.
            for (std::size_t i = 0; i < b.count; ++i) peak = std::max(peak, std::abs(int(b.samples[i])));
            std::lock_guard lock(mutex_);
            // The thread is asked about here, inside the call, because this is the thread that
            // delivers.
            blocks_.push_back({b.count, b.sampleRate, b.deliveredMs, b.samples[0], b.samples[b.count - 1], peak,
                               MainLoop::main().isMainThread()});
        };
    }
    std::vector<Heard> blocks() const {
        std::lock_guard lock(mutex_);
        return blocks_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Heard> blocks_;
};

TEST(FileAudioCapture, HearsTheFirstChannelASecondAtATimeOffTheMainThreadThenSilence) {
    testsupport::AudioWorld world;
    auto& loop = MainLoop::main();
    // 2.5 s of stereo at 8 kHz: the left channel counts up by second (1, 2, 3), the right is -1.
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->format = {8000, 2};
    // Integer division makes the steps: frames 0 to 7999 give 1, 8000 to 15999 give 2, 16000 to
    // 19999 give 3. A capture that mixed the channels or took the right one would show other
    // values.
    for (int i = 0; i < 20000; ++i) {
        pcm->samples.push_back(std::int16_t(1 + i / 8000));
        pcm->samples.push_back(-1);
    }
    // The factory is shared by the whole process, so it is put back as soon as this capture is
    // made.
    AudioCapture::setFactory(FileAudioCapture::forPcm(pcm));
    auto capture = AudioCapture::make();
    AudioCapture::setFactory(nullptr);
    ASSERT_TRUE(capture);
    HeardLog log;
    const std::int64_t startMs = loop.nowMs();
    // Asks for 44100 although the recording has 8000, to show which of the two wins.
    ASSERT_TRUE(capture->start(44100, log.handler()));
    EXPECT_TRUE(capture->isRunning());
    EXPECT_EQ(capture->sampleRate(), 8000);  // the recording's own rate
    EXPECT_EQ(AudioSession::shared().route().get(), "HeadsetInOut");
    loop.advance(4);
    const auto blocks = log.blocks();  // each was handled before its second was over
    ASSERT_EQ(blocks.size(), 4u);
    // The third block starts at frame 16000, which holds 3, but ends at frame 23999, beyond the
    // 20000 recorded, so its last sample is 0. The fourth is silence throughout.
    const std::int16_t firsts[] = {1, 2, 3, 0};
    const std::int16_t lasts[] = {1, 2, 0, 0};  // the file ends halfway through the third second
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(blocks[k].count, 8000u);
        EXPECT_EQ(blocks[k].rate, 8000);
        // A block is handed over when its second is complete: the first at start + 1000 ms, the
        // fourth at start + 4000 ms.
        EXPECT_EQ(blocks[k].deliveredMs, startMs + std::int64_t(k + 1) * 1000);
        EXPECT_EQ(blocks[k].first, firsts[k]) << k;
        EXPECT_EQ(blocks[k].last, lasts[k]) << k;
        EXPECT_FALSE(blocks[k].onMainThread);
    }
    capture->stop();
    EXPECT_FALSE(capture->isRunning());
    // Three more seconds would bring three more blocks if the stop had not held.
    loop.advance(3);
    EXPECT_EQ(log.blocks().size(), 4u);
}

TEST(FileAudioCapture, AFileThatIsNotSoundIsRefusedWithItsReason) {
    testsupport::AudioWorld world;
    const std::string path = world.root() + "/not-sound.wav";
    soundfixtures::writeText(path, "hello");
    std::string error;
    EXPECT_FALSE(FileAudioCapture::forFile(path, &error));
    EXPECT_NE(error.find("not-sound.wav"), std::string::npos) << error;
    EXPECT_FALSE(FileAudioCapture::forFile(world.root() + "/missing.wav", &error));
}

TEST(AudioCapture, TheMachinesCaptureIsNoneOnTheVirtualClock) {
    MainLoop::main().reset();
    EXPECT_EQ(AudioCapture::make(), nullptr);
}

TEST(PulseAudioCapture, TheRouteComesFromTheSourcesActivePort) {
    struct Case {
        const char* port;
        bool unplugged;
        const char* formFactor;
        const char* route;
    };
    // A port's name decides when there is one, and an unplugged jack falls back to the built-in
    // microphone. Without a port the form factor is used, and one that tells nothing about the
    // route gives an empty string.
    const Case cases[] = {
        {"analog-input-headset-mic", false, "", "HeadsetInOut"},
        {"analog-input-headphone-mic", false, "", "HeadsetInOut"},
        {"analog-input-mic", false, "", "MicrophoneWired"},
        {"analog-input-rear-mic", false, "", "MicrophoneWired"},
        {"analog-input-headset-mic", true, "", "MicrophoneBuiltIn"},  // nothing in the jack
        {"analog-input-internal-mic", false, "", "MicrophoneBuiltIn"},
        {"", false, "headset", "HeadsetInOut"},
        {"", false, "webcam", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PulseAudioCapture::routeForSource(c.port, c.unplugged, c.formFactor), c.route) << c.port << c.formFactor;
}

TEST(PulseAudioCapture, WithoutAServerItDoesNotStartAndSaysWhy) {
    // A socket that does not exist makes the connection fail even where a sound server is running.
    testsupport::PulseServerVariable none("unix:/nonexistent/pulse-socket");
    PulseAudioCapture capture;
    HeardLog log;
    EXPECT_FALSE(capture.start(44100, log.handler()));
    EXPECT_FALSE(capture.isRunning());
    EXPECT_FALSE(capture.error().empty());
}

TEST(PulseAudioCapture, HearsWhatPlaysIntoTheServerInOneSecondBlocks) {
    if (!testsupport::onPath("pulseaudio")) CANNOT_RUN_HERE() << "no pulseaudio on this machine";
    testsupport::AudioWorld world;
    testsupport::PulseServer server(world.root());
    ASSERT_TRUE(server.up());
    testsupport::PulseServerVariable use(server.address());
    ::setenv("PULSE_SOURCE", testsupport::kNullSinkMonitor, 1);
    auto& loop = MainLoop::main();
    // A real server delivers in real time, so the virtual clock cannot drive this test; the reset
    // at the end undoes the switch.
    loop.useWallClock();

    PulseAudioCapture capture;
    HeardLog log;
    ASSERT_TRUE(capture.start(44100, log.handler())) << capture.error();
    EXPECT_EQ(capture.sampleRate(), 44100);
    // Loud clicks, played into the sink whose monitor we record.
    std::string error;
    auto pulse = PulseAudioOutput::connect(&error);
    ASSERT_TRUE(pulse) << error;
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->format = {44100, 1};
    pcm->samples.assign(44100 * 3, 0);
    // A click of 200 samples every 22050, half a second at 44100 Hz, makes six in three seconds.
    // Any full second of the playing buffer therefore contains some of them.
    for (std::size_t at = 0; at < pcm->samples.size(); at += 22050) std::fill_n(pcm->samples.begin() + long(at), 200, 24000);
    auto player = AudioPlayer::withPcm(pcm, "clicks");
    player->setOutput(pulse);
    ASSERT_TRUE(player->play());
    // Pumps the main loop until three blocks are in, and gives up after 8 seconds.
    EXPECT_TRUE(loop.runUntil([&] { return log.blocks().size() >= 3; }, 8));
    capture.stop();
    ::unsetenv("PULSE_SOURCE");
    const auto blocks = log.blocks();
    ASSERT_GE(blocks.size(), 3u);
    bool heardClicks = false;
    for (const auto& b : blocks) {
        EXPECT_EQ(b.count, 44100u);
        EXPECT_EQ(b.rate, 44100);
        EXPECT_FALSE(b.onMainThread);
        // One loud block is enough, as the first may have begun before the player did. The limit
        // of 10000 lies well under the 24000 played.
        heardClicks = heardClicks || b.peak > 10000;
    }
    EXPECT_TRUE(heardClicks);
    // A null sink's monitor has no ports: no route is claimed.
    loop.runUntilIdle();
    EXPECT_EQ(AudioSession::shared().route().get(), "");
    const auto after = blocks.size();
    // Longer than one block, so a capture still running would have delivered again by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(log.blocks().size(), after);  // none after the stop
    loop.reset();
}

TEST(AudioSession, TheOutputVolumeAndOtherAudioAreTheSystemMusicPlayers) {
    testsupport::AudioWorld world;
    auto& session = AudioSession::shared();
    auto& music = SystemMusicPlayer::shared();
    std::vector<float> heard;
    auto watch = session.outputVolume().observe([&](const float& v, const float&) { heard.push_back(v); });
    music.setVolume(0.4f);
    music.setVolume(0.4f);
    // Setting 0.4 twice is heard once: observers are told of changes, neither of the value at the
    // start nor of an equal one.
    EXPECT_EQ(heard, std::vector<float>{0.4f});
    EXPECT_FALSE(session.otherAudioIsPlaying().get());
    music.setQueueWithItems({world.track("Alpine/01 Climb.wav")});
    music.play();
    EXPECT_TRUE(session.otherAudioIsPlaying().get());
    music.pause();
    EXPECT_FALSE(session.otherAudioIsPlaying().get());
}

}  // namespace
