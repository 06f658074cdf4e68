// The window's receiver through gpsd, as a user runs it: a gpsd that hangs up (restarted, its
// receiver unplugged) never ends the program; it connects again every 2 s.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/CannotRunHere.h"
#include "support/TempFolder.h"

namespace window_gpsd {

namespace fs = std::filesystem;

fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark"; }

// A listening socket on a free loopback port.
int listenOnLoopback(int& port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) return -1;
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

// The next client within `seconds`, or -1.
int acceptWithin(int listener, double seconds) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return -1;
    return ::accept(listener, nullptr, nullptr);
}

// What the client sent within a second.
std::string readSome(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) != 1) return {};
    char buf[512];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Hangs up hard: the client's next write meets a reset connection.
void hangUp(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

bool alive(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

// Whether the process ignores SIGPIPE (its SigIgn mask in /proc).
bool ignoresBrokenPipes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGPIPE - 1)) & 1;
    return false;
}

TEST(WindowGpsd, AGpsdThatHangsUpNeverEndsTheProgramWhichConnectsAgain) {
    if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
    const testsupport::TempFolder folder("fennowlark-gpsd");
    const fs::path dir = folder.path();
    int port = 0;
    const int gpsd = listenOnLoopback(port);
    ASSERT_GE(gpsd, 0);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(gpsd);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        const std::string data = (dir / "data").string(), address = "gpsd:127.0.0.1:" + std::to_string(port);
        if (!std::freopen((dir / "err").c_str(), "w", stderr)) ::_exit(126);
        ::execl(program().c_str(), "fennowlark", "--window", "--data-dir", data.c_str(), "--gps", address.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);

    // Three connections, each hung up on as soon as the watch was asked for.
    for (int round = 0; round < 3; ++round) {
        const int client = acceptWithin(gpsd, 30);
        ASSERT_GE(client, 0) << "connection " << round;
        EXPECT_NE(readSome(client).find("?WATCH="), std::string::npos) << round;
        hangUp(client);
        if (round == 0) {
            EXPECT_TRUE(ignoresBrokenPipes(pid));
        }
        // The next try comes after the 2 s pause, not at once.
        pollfd p{gpsd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 1500), 0) << round;
        EXPECT_TRUE(alive(pid)) << round;
    }
    EXPECT_TRUE(alive(pid));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(gpsd);
}

}  // namespace window_gpsd
