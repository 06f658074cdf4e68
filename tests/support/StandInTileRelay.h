/*
 * Maps tile coordinates in the request path to answers held in a table, which the test may fill or
 * change while the server runs. The constructor registers the route and then starts serving;
 * handlers and the test share the table and the release flag under one mutex.
 */
#pragma once
// The stand-in elevation tile relay of the tests.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/StandInServer.h"

namespace tiles {

using namespace std::chrono_literals;

// The stand-in tile relay: answers per tile what the test set, 404 for the rest; a tile can be
// held until the test releases it.
class Relay {
public:
    struct Answer {
        int status = 200;
        std::string body;
        bool hold = false;
    };
    Relay() {
        server.server().Get(R"(/srtm3/(-?\d+)/(-?\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            // "/srtm3/-3/47" looks up {-3, 47}.
            const std::pair<int, int> key{std::stoi(req.matches[1]), std::stoi(req.matches[2])};
            Answer a;
            {
                std::unique_lock l(m);
                auto it = answers.find(key);
                if (it == answers.end()) {
                    res.status = 404;
                    return;
                }
                a = it->second;
                // The wait frees the mutex and ends after ten seconds even without a release. As
                // released is never reset, later holds pass straight through.
                if (a.hold) cv.wait_for(l, 10s, [&] { return released; });
            }
            res.status = a.status;
            res.set_content(a.body, "application/octet-stream");
        });
        server.start();
    }
    // Released first, because stopping waits for the handlers; stopped here, while the mutex and
    // table they use still exist.
    ~Relay() {
        release();
        server.stop();
    }
    void set(int x, int y, Answer a) {
        std::lock_guard l(m);
        answers[{x, y}] = std::move(a);
    }
    void release() {
        std::lock_guard l(m);
        released = true;
        cv.notify_all();
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> p;
        for (const auto& r : server.requests()) p.push_back(r.path);
        return p;
    }

    testsupport::StandInServer server;

private:
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    std::map<std::pair<int, int>, Answer> answers;
};

}  // namespace tiles
