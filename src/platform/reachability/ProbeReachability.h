#pragma once
// Reachability by probing: a TCP connect to one host and port with a short time-out, repeated
// on a thread of its own. A connection counts as reachable through Wi-Fi (a probe cannot tell
// the kind of network). The status is unknown until the first probe has ended.
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/reachability/NetworkReachability.h"

namespace platform {

class ProbeReachability : public NetworkReachability {
public:
    static constexpr double kDefaultTimeoutSeconds = 3.0;
    static constexpr double kDefaultIntervalSeconds = 30.0;

    ProbeReachability(std::string host, int port, double timeoutSeconds = kDefaultTimeoutSeconds,
                      double intervalSeconds = kDefaultIntervalSeconds);
    ~ProbeReachability() override;

    // Host and port of an address ("https://host:8443/path" -> host, 8443); port 443 for https,
    // 80 for http when none is given. False for an address without host.
    static bool hostAndPortOfUrl(const std::string& url, std::string& host, int& port);
    // One probe: true when a TCP connection to host:port opened within the time-out.
    static bool probe(const std::string& host, int port, double timeoutSeconds);

    int currentReachabilityStatus() const override;
    bool startNotifier() override;
    void stopNotifier() override;

private:
    // Shared with the probing thread, which is never waited for: a probe stuck in a name
    // lookup must not hold up whoever stops the watcher.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        int status = ReachabilityStatus::Unknown;
        bool stopping = false;
        bool running = false;
    };
    static void run(std::shared_ptr<State> state, std::weak_ptr<NetworkReachability> owner, std::string host, int port,
                    double timeout, double interval);

    const std::string host_;
    const int port_;
    const double timeout_;
    const double interval_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform
