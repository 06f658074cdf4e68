#pragma once
// A bus that takes every connection and never says a word: no handshake, no answer. It holds its
// connections for `patience` (longer than a client may wait, shorter than the bus library's own
// 90 s), then hangs up, so a client that waits for it returns only after it let go:
// stillHolding() right after a client's call tells whether the client gave up by itself.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class MuteBus {
public:
    explicit MuteBus(std::chrono::seconds patience = std::chrono::seconds(20)) {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() / ("fw-mute-bus-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(dir_);
        const std::string path = (dir_ / "bus").string();
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0)
            return;
        address_ = "unix:path=" + path;
        const auto until = std::chrono::steady_clock::now() + patience;
        holding_ = true;
        thread_ = std::thread([this, until] {
            std::vector<int> clients;
            while (!ending_ && std::chrono::steady_clock::now() < until) {
                std::vector<pollfd> fds{{listener_, POLLIN, 0}};
                for (int c : clients) fds.push_back({c, POLLIN, 0});
                if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
                if (fds[0].revents & POLLIN) {
                    const int c = ::accept(listener_, nullptr, nullptr);
                    if (c >= 0) {
                        clients.push_back(c);
                        ++connections_;
                    }
                }
                char sink[4096];
                for (std::size_t i = 1; i < fds.size(); ++i) {
                    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    if (::read(fds[i].fd, sink, sizeof sink) > 0) continue;  // heard, never answered
                    ::close(fds[i].fd);  // the client hung up
                    std::erase(clients, fds[i].fd);
                }
            }
            holding_ = false;
            for (int c : clients) ::close(c);
        });
    }
    ~MuteBus() {
        ending_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    MuteBus(const MuteBus&) = delete;
    MuteBus& operator=(const MuteBus&) = delete;

    // Empty when the socket could not be made.
    const std::string& address() const { return address_; }
    int connections() const { return connections_; }
    bool stillHolding() const { return holding_; }

private:
    std::filesystem::path dir_;
    int listener_ = -1;
    std::string address_;
    std::thread thread_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> holding_{false};
    std::atomic<int> connections_{0};
};

}  // namespace testsupport
