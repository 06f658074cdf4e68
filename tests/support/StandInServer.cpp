#include "StandInServer.h"

#include <chrono>

namespace testsupport {

StandInServer::StandInServer() {
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        r.body = req.body;
        r.params = {req.params.begin(), req.params.end()};
        r.headers = req.headers;
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(r));
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

StandInServer::~StandInServer() { stop(); }

int StandInServer::start() {
    if (thread_.joinable()) return port_;
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        port_ = 0;
        return 0;
    }
    // The socket already listens; connections wait in its backlog until the loop accepts them.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() only reaches a running loop; wait until it runs.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void StandInServer::stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
}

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
