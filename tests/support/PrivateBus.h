#pragma once
// A D-Bus daemon of the test's own (session configuration, a socket in a fresh folder), so that
// services and their clients meet on a bus no other program sees. address() is empty when the
// machine has no dbus-daemon. kill() ends it mid-test, as a crash or restart of the daemon would.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TempFolder.h"

namespace testsupport {

class PrivateBus {
public:
    PrivateBus() {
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
    ~PrivateBus() { end(SIGTERM); }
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

    TempFolder dir_{"fw-bus"};
    pid_t pid_ = -1;
    std::string address_;
};

}  // namespace testsupport
