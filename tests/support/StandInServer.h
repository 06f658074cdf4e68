#pragma once
// A stand-in HTTP server for tests: cpp-httplib on 127.0.0.1, an ephemeral port, its own
// thread. Register handlers on server() before start(); every request is recorded before it
// is routed, so a test that got its answer can read what was sent.
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct RecordedRequest {
    std::string method;
    std::string path;    // decoded
    std::string target;  // as sent: path and query, still percent-encoded
    std::string body;
    std::multimap<std::string, std::string> params;
    httplib::Headers headers;  // case-insensitive names
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// The largest request body a stand-in takes (a long ride's details, a photo, with room to
// spare); a larger one is answered 413 without being kept.
inline constexpr std::size_t kMaxRequestBodyBytes = 64u << 20;

// Headers named "X-Stand-In-..." carry a stand-in's own notes from one step of its handling to
// the next; a client must not be able to send them in.
void dropStandInHeaders(httplib::Headers& headers);

// A Content-Length as sent: none when it is missing or no decimal count.
std::optional<long> contentLengthOf(const httplib::Headers& headers);

// Serves `server` on 127.0.0.1 from its own thread: port 0 takes a free one. Answers the port
// once the loop accepts, 0 when the port cannot be bound.
int serveOnLoopback(httplib::Server& server, std::thread& thread, int port = 0);
void stopServing(httplib::Server& server, std::thread& thread);

class StandInServer {
public:
    StandInServer();
    ~StandInServer();
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    httplib::Server& server() { return server_; }

    // Binds 127.0.0.1 on a free port and serves on a thread; answers the port (0 on failure).
    int start();
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();

    // A failing server, for every request from now on (recorded all the same): each answered
    // with `status` and no body, or accepted and never answered (held until stop()).
    void answerEveryRequestWith(int status);
    void neverAnswer();
    void answerNormally();

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    std::vector<RecordedRequest> requests_;
    int failWith_ = 0;        // 0: as the handlers say
    bool holdAll_ = false;
    bool stopped_ = false;
};

}  // namespace testsupport
