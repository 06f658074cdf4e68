/*
 * Runs an httplib server on a loopback port in a thread of its own and records each request in a
 * hook that comes before routing. That hook then holds the request, answers it with a set status
 * or lets the handlers have it, going by flags the test's thread changes under the same mutex.
 * stop() wakes held requests before it joins the thread, and the destructor calls it too.
 */
#include "StandInServer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>

namespace testsupport {

void dropStandInHeaders(httplib::Headers& headers) {
    static const std::string kPrefix = "x-stand-in-";
    std::erase_if(headers, [](const auto& h) {
        const std::string& name = h.first;
        return name.size() >= kPrefix.size() &&
               std::equal(kPrefix.begin(), kPrefix.end(), name.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    });
}

// The number must fill the whole value: "12" gives 12, while "12a", "+5", "-1", an empty value and
// one too large for a long give none.
std::optional<long> contentLengthOf(const httplib::Headers& headers) {
    auto it = headers.find("Content-Length");
    if (it == headers.end()) return std::nullopt;
    const std::string& v = it->second;
    long n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n < 0) return std::nullopt;
    return n;
}

StandInServer::StandInServer() {
    server_.set_payload_max_length(kMaxRequestBodyBytes);
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        r.body = req.body;
        r.params = {req.params.begin(), req.params.end()};
        r.headers = req.headers;
        std::unique_lock lock(mutex_);
        requests_.push_back(std::move(r));
        if (holdAll_) {
            // Waiting lets go of the mutex, so further requests are still recorded and the test
            // can change the flags. Holding is tested before failWith_, so it wins over a status
            // set earlier, and a released request gets 503, not its handler's answer.
            stopping_.wait(lock, [this] { return stopped_ || !holdAll_; });
            res.status = 503;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (failWith_ != 0) {
            res.status = failWith_;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

void StandInServer::answerEveryRequestWith(int status) {
    std::lock_guard lock(mutex_);
    failWith_ = status;
    holdAll_ = false;
    stopping_.notify_all();
}

void StandInServer::neverAnswer() {
    std::lock_guard lock(mutex_);
    holdAll_ = true;
}

void StandInServer::answerNormally() {
    std::lock_guard lock(mutex_);
    failWith_ = 0;
    holdAll_ = false;
    stopping_.notify_all();
}

StandInServer::~StandInServer() { stop(); }

int serveOnLoopback(httplib::Server& server, std::thread& thread, int port) {
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    // No thread has been started here, so a later stopServing() finds nothing to join.
    if (bound <= 0) return 0;
    // The socket already listens; connections wait in its backlog until the loop accepts them.
    thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only reaches a running loop; wait until it runs.
    for (int i = 0; i < 5000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void stopServing(httplib::Server& server, std::thread& thread) {
    if (!thread.joinable()) return;
    server.stop();
    thread.join();
}

int StandInServer::start() {
    if (thread_.joinable()) return port_;
    {
        std::lock_guard lock(mutex_);
        // Cleared before the loop runs; left set by an earlier stop(), it would end every hold at
        // once.
        stopped_ = false;
    }
    port_ = serveOnLoopback(server_, thread_);
    return port_;
}

void StandInServer::stop() {
    {
        // Held requests end first: the server waits for its handlers.
        std::lock_guard lock(mutex_);
        stopped_ = true;
        stopping_.notify_all();
    }
    stopServing(server_, thread_);
}

// Hands out a copy, which the caller can read while new requests are being added.
std::vector<RecordedRequest> StandInServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t StandInServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void StandInServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace testsupport
