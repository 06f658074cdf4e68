#pragma once
// A private PulseAudio server with a null sink (whose monitor is a source), started for a test in
// a folder of its own, and the environment that points the client library at it. Tests skip
// where the machine has no pulseaudio.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace testsupport {

inline bool onPath(const char* program) {
    const std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Lines of a command's output.
inline int outputLines(const std::string& cmd) {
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

// The server's null sink, and its monitor as a source.
inline constexpr const char* kNullSink = "null";
inline constexpr const char* kNullSinkMonitor = "null.monitor";

}  // namespace testsupport
