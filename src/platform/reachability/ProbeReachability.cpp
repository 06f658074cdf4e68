/*
 * Judges reachability by opening a TCP connection to one host and port at intervals.
 * startNotifier() launches a detached thread that probes, stores the result in a shared State and
 * posts a notice when it differs from the one before. currentReachabilityStatus() only returns
 * that stored result and does no network work itself. A successful probe is reported as ViaWiFi,
 * since a connection does not show which kind of network carried it.
 */
#include "platform/reachability/ProbeReachability.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace platform {

namespace {

bool connectWithin(const addrinfo& ai, int timeoutMs) {
    int fd = ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
    if (fd < 0) return false;
    bool ok = false;
    if (::connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeoutMs) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            // poll also wakes for a connection that failed, for example one that was refused;
            // SO_ERROR tells the two apart. A timeout or an interrupted poll leaves `ok` false.
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

ProbeReachability::ProbeReachability(std::string host, int port, double timeoutSeconds, double intervalSeconds)
    : host_(std::move(host)), port_(port), timeout_(timeoutSeconds), interval_(intervalSeconds) {}

ProbeReachability::~ProbeReachability() { stopNotifier(); }

bool ProbeReachability::hostAndPortOfUrl(const std::string& url, std::string& host, int& port) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const std::string s = url.substr(0, scheme);
    std::string rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    port = s == "https" ? 443 : 80;
    if (!rest.empty() && rest.front() == '[') {  // [IPv6]:port
        auto close = rest.find(']');
        if (close == std::string::npos) return false;
        host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (!rest.empty() && rest.front() == ':') port = std::atoi(rest.c_str() + 1);
    } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = std::atoi(rest.c_str() + colon + 1);
    } else {
        host = rest;
    }
    // atoi gives 0 for text that is no number, so "host:" and "host:abc" are refused here. `host`
    // and `port` may have been overwritten even when the result is false.
    return !host.empty() && port > 0 && port < 65536;
}

bool ProbeReachability::probe(const std::string& host, int port, double timeoutSeconds) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return false;
    bool ok = false;
    const int timeoutMs = static_cast<int>(timeoutSeconds * 1000);
    // The timeout applies to each address in turn, so a host with three dead addresses and a limit
    // of 2 s takes up to 6 s, plus the name lookup, which has no limit here.
    for (addrinfo* ai = found; ai && !ok; ai = ai->ai_next) ok = connectWithin(*ai, timeoutMs);
    ::freeaddrinfo(found);
    return ok;
}

int ProbeReachability::currentReachabilityStatus() const {
    std::lock_guard lock(state_->mutex);
    return state_->status;
}

bool ProbeReachability::startNotifier() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->running) return true;
        // A thread of an earlier start may still be ending: it has a state of its own.
        if (state_->stopping) {
            const int status = state_->status;
            state_ = std::make_shared<State>();
            state_->status = status;
        }
        state_->running = true;
    }
    // The thread gets copies, the shared State and a weak reference to the watcher, so the watcher
    // can be destroyed without waiting for a probe in progress.
    std::thread(run, state_, weak_from_this(), host_, port_, timeout_, interval_).detach();
    return true;
}

void ProbeReachability::stopNotifier() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->running) return;
        state_->running = false;
        // Set under the mutex, so the thread sees it either before it starts to wait or when the
        // notification wakes it.
        state_->stopping = true;
    }
    state_->wake.notify_all();
}

void ProbeReachability::run(std::shared_ptr<State> state, std::weak_ptr<NetworkReachability> owner, std::string host,
                            int port, double timeout, double interval) {
    for (;;) {
        const int status = probe(host, port, timeout) ? ReachabilityStatus::ViaWiFi : ReachabilityStatus::NotReachable;
        bool changed;
        {
            std::lock_guard lock(state->mutex);
            // A stop during the probe, which runs without the lock, discards its result.
            if (state->stopping) return;
            changed = status != state->status;
            state->status = status;
        }
        // The lock is free here on purpose: if `self` turns out to be the last reference, the
        // destructor runs on this thread and stopNotifier() takes the same mutex.
        if (changed)
            if (auto self = owner.lock()) static_cast<ProbeReachability*>(self.get())->postChangeOnMain();
        std::unique_lock lock(state->mutex);
        // A stop ends the wait at once; otherwise the next probe follows after `interval` seconds,
        // counted from the end of this one.
        if (state->wake.wait_for(lock, std::chrono::duration<double>(interval), [&] { return state->stopping; })) return;
    }
}

}  // namespace platform
