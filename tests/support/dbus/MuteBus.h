#pragma once
// A bus that takes every connection and never says a word: no handshake, no answer; or, asked
// to, one that finishes the handshake (as both bus libraries speak it) and then goes silent, not
// even answering the client's hello. It holds its connections for `patience` (longer than a
// client may wait, shorter than the bus library's own 90 s), then hangs up, so a client that
// waits for it returns only after it let go: stillHolding() right after a client's call tells
// whether the client gave up by itself.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/TempFolder.h"

namespace testsupport {

class MuteBus {
public:
    enum class Says { Nothing, OnlyTheHandshake };

    explicit MuteBus(std::chrono::seconds patience = std::chrono::seconds(20)) : MuteBus(Says::Nothing, patience) {}
    explicit MuteBus(Says says, std::chrono::seconds patience = std::chrono::seconds(20)) {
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
        thread_ = std::thread([this, until, says] {
            std::vector<int> clients;
            std::map<int, Handshake> heard;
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
                    const ssize_t n = ::read(fds[i].fd, sink, sizeof sink);
                    if (n > 0) {
                        if (says == Says::OnlyTheHandshake) handshake(fds[i].fd, heard[fds[i].fd], std::string_view(sink, std::size_t(n)));
                        continue;  // heard, never answered
                    }
                    ::close(fds[i].fd);  // the client hung up
                    std::erase(clients, fds[i].fd);
                    heard.erase(fds[i].fd);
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
    }
    MuteBus(const MuteBus&) = delete;
    MuteBus& operator=(const MuteBus&) = delete;

    // Empty when the socket could not be made.
    const std::string& address() const { return address_; }
    int connections() const { return connections_; }
    bool stillHolding() const { return holding_; }

private:
    // The server's side of the authentication, line by line, until the client's BEGIN: from then
    // on the line is binary and nothing more is answered.
    struct Handshake {
        std::string unanswered;  // lines not yet answered
        bool begun = false;
    };
    static void handshake(int fd, Handshake& h, std::string_view bytes) {
        if (h.begun) return;
        h.unanswered.append(bytes);
        std::size_t end;
        while ((end = h.unanswered.find("\r\n")) != std::string::npos) {
            std::string line = h.unanswered.substr(0, end);
            h.unanswered.erase(0, end + 2);
            line.erase(0, line.find_first_not_of('\0'));  // the credentials byte
            std::string reply;
            if (line == "AUTH EXTERNAL")
                reply = "DATA\r\n";  // asks for the identity the socket already carries
            else if (line.rfind("AUTH EXTERNAL ", 0) == 0 || line.rfind("DATA", 0) == 0)
                reply = "OK 0123456789abcdef0123456789abcdef\r\n";
            else if (line == "NEGOTIATE_UNIX_FD")
                reply = "AGREE_UNIX_FD\r\n";
            else if (line == "BEGIN") {
                h.begun = true;
                return;
            } else
                reply = "REJECTED EXTERNAL\r\n";
            if (::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
        }
    }

    TempFolder dir_{"fw-mute-bus"};
    int listener_ = -1;
    std::string address_;
    std::thread thread_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> holding_{false};
    std::atomic<int> connections_{0};
};

}  // namespace testsupport
