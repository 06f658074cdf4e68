// Sound through a real PulseAudio server with a null sink, started for the test (skipped
// where the machine has no pulseaudio), and the answer when no server is there.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/PulseAudioOutput.h"
#include "support/AudioTestEnvironment.h"
#include "support/PulseServer.h"
#include "support/CannotRunHere.h"

using namespace platform;
using namespace testsupport;

TEST(PulseAudioOutput, WithoutAServerThereIsNoOutputAndTheReasonIsGiven) {
    PulseServerVariable none("unix:/nonexistent/pulse-socket");
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_EQ(PulseAudioOutput::connect(&error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(PulseAudioOutput, APlayerSoundsThroughTheServerUntilItsEnd) {
    if (!onPath("pulseaudio") || !onPath("pactl")) CANNOT_RUN_HERE() << "no pulseaudio on this machine";
    testsupport::AudioWorld world;
    PulseServer server(world.root());
    ASSERT_TRUE(server.up());
    PulseServerVariable use(server.address());
    std::string error;
    auto pulse = PulseAudioOutput::connect(&error);
    ASSERT_TRUE(pulse) << error;

    auto& loop = MainLoop::main();
    loop.useWallClock();
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->format = {44100, 2};
    pcm->samples.assign(44100 * 2 * 6 / 10, 3000);  // 0.6 s
    auto player = AudioPlayer::withPcm(pcm, "tone");
    player->setOutput(pulse);
    bool finished = false;
    player->setFinishedHandler([&](bool ok) { finished = ok; });
    ASSERT_TRUE(player->play());
    const std::string inputs = "PULSE_SERVER=" + server.address() + " pactl list short sink-inputs";
    EXPECT_TRUE(loop.runUntil([&] { return outputLines(inputs) == 1; }, 3));  // our stream is on the server
    player->setVolume(0.5f);
    EXPECT_TRUE(loop.runUntil([&] { return finished; }, 5));
    EXPECT_TRUE(loop.runUntil([&] { return outputLines(inputs) == 0; }, 3));  // and gone after the end

    // Paused halfway, the stream leaves the server at once.
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(loop.runUntil([&] { return outputLines(inputs) == 1; }, 3));
    player->pause();
    EXPECT_TRUE(loop.runUntil([&] { return outputLines(inputs) == 0; }, 3));
}
