#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/net/HttpClient.h"
#include "support/StandInServer.h"

using namespace platform;
using namespace std::chrono_literals;
using testsupport::StandInServer;

namespace {

// Holds a handler until the test lets it go (or the server is torn down).
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock l(m);
        cv.wait_for(l, 10s, [&] { return open; });
    }
    void release() {
        std::lock_guard l(m);
        open = true;
        cv.notify_all();
    }
};

class Http : public testing::Test {
protected:
    void SetUp() override {
        auto& s = server.server();
        s.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 200;
            res.set_header("X-Answer", "42");
            res.set_content("hi " + req.get_header_value("X-Who"), "text/plain");
        });
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
        s.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
        s.Delete("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method, "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, 'x'), "application/octet-stream");
        });
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            gate.wait();
            res.set_content("late", "text/plain");
        });
        ASSERT_GT(server.start(), 0);
    }
    void TearDown() override {
        gate.release();
        server.stop();
    }
    HttpRequest request(const std::string& path) {
        HttpRequest r;
        r.url = server.baseUrl() + path;
        return r;
    }

    Gate gate;
    StandInServer server;
};

}  // namespace

TEST_F(Http, GetSendsHeadersAndReturnsStatusHeadersAndBody) {
    HttpRequest r = request("/hello");
    r.setHeader("X-Who", "someone");
    r.setHeader("x-who", "rider");  // replaces, whatever the case
    HttpResponse res = HttpClient::perform(r);
    ASSERT_TRUE(res.ok()) << res.errorMessage;
    EXPECT_TRUE(res.isSuccess());
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "hi rider");
    EXPECT_EQ(res.header("x-answer"), "42");
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("X-Who"), "rider");
    EXPECT_EQ(server.requests()[0].path, "/hello");
}

TEST_F(Http, MethodsCarryTheirBodies) {
    struct Case { const char* method; std::string body; long status; std::string answer; };
    const Case cases[] = {{"POST", "a=1", 201, "POST:a=1"},
                          {"POST", "", 201, "POST:"},
                          {"PUT", std::string(5000, 'p'), 200, "PUT:" + std::string(5000, 'p')},
                          {"DELETE", "", 200, "DELETE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        HttpRequest r = request("/echo");
        r.method = c.method;
        r.body = c.body;
        HttpResponse res = HttpClient::perform(r);
        ASSERT_TRUE(res.ok()) << res.errorMessage;
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.body, c.answer);
    }
}

TEST_F(Http, AnErrorStatusIsAResponseNotAFailure) {
    HttpResponse res = HttpClient::perform(request("/missing"));
    EXPECT_TRUE(res.ok());
    EXPECT_FALSE(res.isSuccess());
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.body, "no such thing");
}

TEST_F(Http, FailuresAreClearValues) {
    StandInServer closed;
    ASSERT_GT(closed.start(), 0);
    const std::string deadUrl = closed.baseUrl() + "/x";
    closed.stop();

    struct Case { std::string name; HttpRequest req; HttpError error; };
    HttpRequest dead;
    dead.url = deadUrl;
    HttpRequest file;
    file.url = "file:///etc/passwd";
    HttpRequest redirect = request("/to-file");
    HttpRequest injected = request("/hello");
    injected.headers.emplace_back("X-Who", "a\r\nX-Evil: 1");
    HttpRequest badMethod = request("/hello");
    badMethod.method = "GET /other";
    HttpRequest big = request("/big");
    big.maxResponseBytes = 3200;
    HttpRequest empty;
    const Case cases[] = {
        {"connection refused", dead, HttpError::CannotConnect},
        {"file scheme", file, HttpError::InvalidRequest},
        {"redirect to a file", redirect, HttpError::InvalidRequest},
        {"header injection", injected, HttpError::InvalidRequest},
        {"bad method", badMethod, HttpError::InvalidRequest},
        {"body above the limit", big, HttpError::TooLarge},
        {"no url", empty, HttpError::InvalidRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse res = HttpClient::perform(c.req);
        EXPECT_EQ(res.error, c.error) << httpErrorName(res.error) << ": " << res.errorMessage;
        EXPECT_FALSE(res.errorMessage.empty());
        EXPECT_FALSE(res.isSuccess());
    }
    // Neither the injected header nor the refused redirect target reached anything.
    for (const auto& rec : server.requests()) EXPECT_EQ(rec.header("X-Evil"), "");
}

TEST_F(Http, StalledTransferTimesOut) {
    HttpRequest r = request("/stall");
    r.stallTimeout = 1;
    auto start = std::chrono::steady_clock::now();
    HttpResponse res = HttpClient::perform(r);
    EXPECT_EQ(res.error, HttpError::TimedOut) << res.errorMessage;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    HttpRequest t = request("/stall");
    t.stallTimeout = 0;
    t.totalTimeout = 0.5;
    EXPECT_EQ(HttpClient::perform(t).error, HttpError::TimedOut);
}

TEST_F(Http, CancelledRequestIsNeverSentAndARunningOneAborts) {
    auto token = std::make_shared<HttpCancellation>();
    token->cancel();
    HttpResponse res = HttpClient::perform(request("/hello"), token);
    EXPECT_EQ(res.error, HttpError::Cancelled);
    EXPECT_EQ(server.requestCount(), 0u);

    auto running = std::make_shared<HttpCancellation>();
    auto future = std::async(std::launch::async, [&] { return HttpClient::perform(request("/stall"), running); });
    while (server.requestCount() == 0) std::this_thread::sleep_for(5ms);
    auto start = std::chrono::steady_clock::now();
    running->cancel();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(future.get().error, HttpError::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}
