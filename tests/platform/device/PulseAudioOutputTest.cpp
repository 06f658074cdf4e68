// Sound through a real PulseAudio server with a null sink, started for the test (skipped
// where the machine has no pulseaudio), and the answer when no server is there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/audio/AudioPlayer.h"
#include "platform/audio/PulseAudioOutput.h"
#include "support/AudioTestEnvironment.h"

using namespace platform;

namespace {

bool onPath(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Lines of a command's output.
int outputLines(const std::string& cmd) {
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    int lines = 0;
    std::array<char, 512> buf{};
    while (std::fgets(buf.data(), int(buf.size()), p)) ++lines;
    ::pclose(p);
    return lines;
}

class PulseServer {
public:
    explicit PulseServer(const std::string& folder) : socket_(folder + "/native") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("HOME", folder.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
            ::freopen("/dev/null", "w", stderr);
            const std::string protocol = "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1";
            ::execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                     "--use-pid-file=no", "-L", "module-null-sink", "-L", protocol.c_str(), nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 100 && !std::filesystem::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~PulseServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string address() const { return "unix:" + socket_; }
    bool up() const { return std::filesystem::exists(socket_); }

private:
    std::string socket_;
    pid_t pid_ = -1;
};

// Points the client library at `server` for the scope.
class PulseServerVariable {
public:
    explicit PulseServerVariable(const std::string& server) {
        if (const char* old = std::getenv("PULSE_SERVER")) old_ = old;
        ::setenv("PULSE_SERVER", server.c_str(), 1);
    }
    ~PulseServerVariable() {
        if (old_.empty()) {
            ::unsetenv("PULSE_SERVER");
        } else {
            ::setenv("PULSE_SERVER", old_.c_str(), 1);
        }
    }

private:
    std::string old_;
};

}  // namespace

TEST(PulseAudioOutput, WithoutAServerThereIsNoOutputAndTheReasonIsGiven) {
    PulseServerVariable none("unix:/nonexistent/pulse-socket");
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_EQ(PulseAudioOutput::connect(&error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(PulseAudioOutput, APlayerSoundsThroughTheServerUntilItsEnd) {
    if (!onPath("pulseaudio") || !onPath("pactl")) GTEST_SKIP() << "no pulseaudio on this machine";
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
