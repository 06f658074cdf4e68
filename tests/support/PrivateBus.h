#pragma once
// A D-Bus daemon of the test's own (session configuration, a socket in a fresh folder), so that
// services and their clients meet on a bus no other program sees. address() is empty when the
// machine has no dbus-daemon. kill() ends it mid-test, as a crash or restart of the daemon would.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace testsupport {

class PrivateBus {
public:
    PrivateBus() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("fw-bus-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            const std::string address = "--address=unix:path=" + (dir_ / "bus").string();
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", address.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char buf[512];
        const ssize_t n = pid_ > 0 ? ::read(out[0], buf, sizeof buf - 1) : -1;
        ::close(out[0]);
        if (n > 0) {
            address_.assign(buf, static_cast<std::size_t>(n));
            while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
        }
    }
    ~PrivateBus() {
        end(SIGTERM);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& address() const { return address_; }
    // The daemon dies at once: every connection to it is cut.
    void kill() { end(SIGKILL); }

private:
    void end(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace testsupport
