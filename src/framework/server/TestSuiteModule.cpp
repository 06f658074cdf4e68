/*
 * Runs a small test server: it accepts TCP clients on the loopback address, reads one JSON request
 * line from a client, runs a login test and a ride upload test one after the other, and sends the
 * results back as JSON. An I/O thread does the accepting, reading and closing of client sockets
 * while the module lives; the client list and the tests belong to the main loop, which that thread
 * reaches by posting tasks. In the other direction the main thread leaves descriptors in a
 * mutex-guarded state and writes a byte to a pipe that wakes the thread's poll. Tests report
 * through their delegate, and that report starts the next test or, after the last, the reply.
 */
#include "framework/server/TestSuiteModule.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVServerLoginDelegate.h"
#include "framework/server/KVServerModule.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(TestSuiteModule)

namespace {

// Limit for a request line whose end has not arrived: 64 * 1024 = 65536 bytes.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;
// Read once in the constructor, so a change affects modules created afterwards.
std::atomic<int> g_testSuitePort{TestSuiteModule::kPort};

void suiteLog(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// What the I/O thread keeps of a client until its request line is complete.
struct PendingRead {
    std::string buffer;
    // Set when the client is accepted and not renewed by later data, so the timeout covers the
    // whole request line, however slowly it trickles in.
    std::chrono::steady_clock::time_point since;
};

// Shared between the main thread and the I/O thread.
struct SuiteIo {
    std::mutex mutex;
    // Clients still sending their request, by descriptor. An entry goes once the line is complete,
    // too long or late, or the client disconnects; from then on the socket is no longer polled.
    std::map<int, PendingRead> reading;
    // Descriptors the main thread is done with, waiting for the I/O thread to close them.
    std::vector<int> toClose;
    bool stopping = false;
};

std::map<const TestSuiteModule*, std::shared_ptr<SuiteIo>>& suiteIos() {
    static std::map<const TestSuiteModule*, std::shared_ptr<SuiteIo>> ios;
    return ios;
}
// Guards the map itself; the contents of an entry have their own mutex.
std::mutex g_suiteIosMutex;

// Creates the state on first use. The key is the module's address, so the destructor has to erase
// the entry: a later module at the same address would otherwise find stopping already set.
std::shared_ptr<SuiteIo> ioOf(const TestSuiteModule* m) {
    std::lock_guard l(g_suiteIosMutex);
    auto& io = suiteIos()[m];
    if (!io) io = std::make_shared<SuiteIo>();
    return io;
}

// The tests.

class KVTestLoginEmail : public KVRemoteInitiatedTest,
                         public KVServerLoginDelegate,
                         public std::enable_shared_from_this<KVTestLoginEmail> {
public:
    std::string description() const override { return "Login with email and password"; }
    std::string testId() const override { return "KVTestLoginEmail"; }
    void setUp() override { observeNetworkErrors(); }
    void test() override {
        // Without a server module the test ends as failed at once, inside test().
        auto server = KVServerModule::sharedKVServerModule();
        if (!server) return finish(false);
        server->requestLoginWithEmailAndPasswordDelegate(config["email"].toString(), config["password"].toString(),
                                                         shared_from_this());
    }
    void tearDown() override { observers_.clear(); }
    // The outcome is taken from loginFinished, so these two callbacks do nothing.
    void userLoggedInUsingFacebookAsGlobalUserWithId(std::uint64_t) override {}
    void userLoggedInWithEmailAndPasswordAsGlobalUserWithId(const std::string&, const std::string&, std::uint64_t) override {}
    void loginFinished(const platform::Value& result) override { finish(result["success"].toBool()); }
};

class KVTestUploadSession : public KVRemoteInitiatedTest, public std::enable_shared_from_this<KVTestUploadSession> {
public:
    std::string description() const override { return "Upload Session"; }
    std::string testId() const override { return "KVTestUploadSession"; }
    void setUp() override { observeNetworkErrors(); }
    void test() override {
        auto server = KVServerModule::sharedKVServerModule();
        if (!server) return finish(false);
        server->requestUploadSessionWithTargetSelector(generatedRide(),
                                                       KVServerCallback::make(shared_from_this(), &KVTestUploadSession::uploadSessionComplete));
    }
    void tearDown() override { observers_.clear(); }
    // An answer that reads as a number above 0 counts as success.
    void uploadSessionComplete(const platform::Value& result) { finish(result.toInt() > 0); }

private:
    // Builds a ride that ended now and began an hour ago, with 100 locations on a random walk. The
    // duration is 3600000 - 60000 = 3540000 ms, one minute less than the span between start and
    // end.
    static std::shared_ptr<KVSession> generatedRide() {
        auto framework = KVFramework::sharedKVFramework();
        auto delegate = framework ? framework->delegate() : nullptr;
        auto ride = delegate ? delegate->newSession() : nullptr;
        // Without a framework, a delegate or a ride from it, a plain KVSession is used; locations
        // below fall back the same way.
        if (!ride) ride = std::make_shared<KVSession>();
        const int64_t now = platform::MainLoop::main().nowMs();
        ride->setStartUnixTimeStampInMilliseconds(now - 3600000);
        ride->setEndUnixTimeStampInMilliseconds(now);
        ride->setDurationInMilliseconds(static_cast<int32_t>(3600000 - 60000));
        ride->setDistanceInMeter(13370.0f);
        ride->setSportType(1);
        ride->setMaxHeartRate(180);
        ride->setAvgHeartRate(137);
        ride->setElevationGain(100.0f);
        ride->setElevationLoss(100.0f);
        std::mt19937 rng{std::random_device{}()};
        // Masking to 31 bits keeps the number non-negative, so the remainders below are too: the
        // start latitude lies in -90 to 89, the longitude in -180 to 179.
        auto next = [&] { return static_cast<int>(rng() & 0x7fffffff); };
        double lat = next() % 180 - 90, lon = next() % 360 - 180;
        for (int i = 0; i < 100; ++i) {
            // The remainder is 0 to 9, so a step lies between -0.005 and 0.004 degrees.
            lat += (next() % 10 - 5) * 0.001;
            lon += (next() % 10 - 5) * 0.001;
            auto l = delegate ? delegate->newLocation() : nullptr;
            if (!l) l = std::make_shared<KVLocation>();
            l->setLatitude(static_cast<float>(lat));
            l->setLongitude(static_cast<float>(lon));
            l->setSpeedInMeterPerSecond(ride->avgSpeedInMeterPerSecond());
            // Distance and time grow evenly with the index and are read back from the ride, so its
            // setters must have run. Location 99 gets 133.7 * 99 = 13236.3 m and 35400 * 99 =
            // 3504600 ms.
            l->setDistanceInMeter(ride->distanceInMeter() / 100 * static_cast<float>(i));
            l->setSessionDurationInMilliseconds(i * (ride->durationInMilliseconds() / 100));
            appendRecord(ride->locationArray(), l);
        }
        return ride;
    }
};

// An id listed in startTestingWithRequest needs its branch here: an unknown id gives null, and
// runNextTest uses the result without checking.
std::shared_ptr<KVRemoteInitiatedTest> makeTest(const std::string& id) {
    if (id == "KVTestLoginEmail") return std::make_shared<KVTestLoginEmail>();
    if (id == "KVTestUploadSession") return std::make_shared<KVTestUploadSession>();
    return nullptr;
}

}  // namespace

// A connected client as the main thread sees it; host and port serve the log lines.
struct TestSuiteModule::Client {
    int fd;
    std::string host;
    uint16_t port;
};

void KVRemoteInitiatedTest::finish(bool success) {
    // A failure broadcast and the answer of the same request end the test once.
    if (finished_) return;
    // Set before the delegate is told, because that call goes straight on to the next test.
    finished_ = true;
    observers_.clear();
    // The delegate is held weakly; if it is gone, the result is dropped.
    if (auto d = delegate.lock()) d->testFinishedWithSuccess(success);
}

void KVRemoteInitiatedTest::observeNetworkErrors() {
    // The handler ignores the notification's content: whichever one arrives ends the test as
    // failed. It captures this, so observers_ is cleared in finish and again in tearDown.
    platform::NotificationCenter::defaultCenter().observe(observers_, kNotifyRESTRequestFailedWithObject, nullptr,
                                                          [this](const platform::Notification&) { finish(false); });
}

// A negative port restores kPort; 0 lets the system pick a free one, which the constructor then
// reads back into port_.
void TestSuiteModule::setPortForTesting(int port) { g_testSuitePort = port < 0 ? kPort : port; }

// Masks the value under a top-level "password" key in a parsed copy. Text that does not parse to a
// dictionary is reported by length alone, so "hello" gives "(not JSON, 5 bytes)".
std::string TestSuiteModule::loggableRequest(const std::string& text) {
    auto v = platform::json::parse(text);
    if (!v || !v->isDictionary()) return "(not JSON, " + std::to_string(text.size()) + " bytes)";
    if (v->contains("password")) v->set("password", "********");
    return platform::json::dump(*v);
}

// Asks the socket itself for its bound address; empty when the module is not listening.
std::string TestSuiteModule::listenHost() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    char host[INET_ADDRSTRLEN] = {};
    if (listenFd_ < 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    ::inet_ntop(AF_INET, &addr.sin_addr, host, sizeof host);
    return host;
}

TestSuiteModule::TestSuiteModule() {
    auto io = ioOf(this);
    const int port = g_testSuitePort.load();
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Loopback binding keeps the port reachable from this device alone.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        // Logged before the close, which could overwrite errno.
        suiteLog(std::string("Error starting server: ") + std::strerror(errno));
        if (listenFd_ >= 0) ::close(listenFd_);
        // Marks the module as not listening; no thread is started, and the destructor copes with
        // that.
        listenFd_ = -1;
        return;
    }
    port_ = ntohs(addr.sin_port);
    suiteLog("TestSuite server started on port " + std::to_string(port_));
    // Started last, since the loop uses the listening socket and the wake pipe from its first
    // round.
    io_ = std::thread([this] { ioLoop(); });
}

// Order matters: stopping is set before the wake byte, so the woken thread sees it, and the thread
// is joined before the descriptors it polls are closed. A disconnected client has moved from
// clients_ to toClose, so its socket is not closed twice.
TestSuiteModule::~TestSuiteModule() {
    auto io = ioOf(this);
    {
        std::lock_guard l(io->mutex);
        io->stopping = true;
    }
    if (wakeFds_[1] >= 0) [[maybe_unused]] auto n = ::write(wakeFds_[1], "x", 1);
    if (io_.joinable()) io_.join();
    for (const auto& c : clients_) ::close(c->fd);
    {
        std::lock_guard l(io->mutex);
        for (int fd : io->toClose) ::close(fd);
    }
    if (listenFd_ >= 0) ::close(listenFd_);
    for (int fd : wakeFds_)
        if (fd >= 0) ::close(fd);
    std::lock_guard l(g_suiteIosMutex);
    suiteIos().erase(this);
}

void TestSuiteModule::ioLoop() {
    auto io = ioOf(this);
    std::weak_ptr<SuiteIo> weakIo = io;
    auto& loop = platform::MainLoop::main();
    for (;;) {
        // Slot 0 is the wake pipe, slot 1 the listening socket; clients follow from slot 2.
        std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        {
            std::lock_guard l(io->mutex);
            if (io->stopping) return;
            // Closing here, between polls, keeps a descriptor number from being reused by a new
            // connection while this thread still polls it for the old one.
            for (int fd : io->toClose) ::shutdown(fd, SHUT_RDWR), ::close(fd);
            io->toClose.clear();
            const auto now = std::chrono::steady_clock::now();
            for (auto it = io->reading.begin(); it != io->reading.end();) {
                if (now - it->second.since > std::chrono::duration<double>(kTimeoutSeconds)) {
                    const int fd = it->first;
                    // Erased before posting, so the next round does not report the same client
                    // again.
                    it = io->reading.erase(it);
                    loop.post([this, fd] { disconnect(fd); });
                    continue;
                }
                fds.push_back({it->first, POLLIN, 0});
                ++it;
            }
        }
        // A timeout or an error starts a new round, which rechecks stopping and the deadlines; 200
        // ms bounds how long an idle loop waits to do so.
        if (::poll(fds.data(), fds.size(), 200) <= 0) continue;
        if (fds[0].revents) {
            char drain[64];
            [[maybe_unused]] auto n = ::read(wakeFds_[0], drain, sizeof drain);
        }
        if (fds[1].revents & POLLIN) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Limits how long a blocking send of the reply can hold up the main thread when
                // the client does not read.
                timeval tv{static_cast<time_t>(kTimeoutSeconds), 0};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
                char host[INET_ADDRSTRLEN] = {};
                ::inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
                {
                    std::lock_guard l(io->mutex);
                    io->reading[fd] = {{}, std::chrono::steady_clock::now()};
                }
                const uint16_t port = ntohs(peer.sin_port);
                // Posted before this thread can read from the client, so its accepted task is
                // queued ahead of its received or disconnect task.
                loop.post([this, fd, h = std::string(host), port] { accepted(fd, h, port); });
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            const int fd = fds[i].fd;
            char buf[4096];
            const auto n = ::recv(fd, buf, sizeof buf, 0);
            std::lock_guard l(io->mutex);
            auto it = io->reading.find(fd);
            // The main thread may have disconnected the client since the poll list was built; what
            // was read is then dropped.
            if (it == io->reading.end()) continue;
            // 0 means the peer closed its side, a negative value an error; both end the client.
            if (n <= 0) {
                io->reading.erase(it);
                loop.post([this, fd] { disconnect(fd); });
                continue;
            }
            it->second.buffer.append(buf, static_cast<std::size_t>(n));
            const auto end = it->second.buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string line = it->second.buffer.substr(0, end);
                // The socket stays open for the reply, but is neither read nor timed any more.
                io->reading.erase(it);
                loop.post([this, fd, line = std::move(line)] { received(fd, line); });
            } else if (it->second.buffer.size() > kMaxRequestBytes) {
                io->reading.erase(it);
                loop.post([this, fd] { disconnect(fd); });
            }
        }
    }
}

void TestSuiteModule::accepted(int fd, std::string host, uint16_t port) {
    clients_.push_back(std::make_shared<Client>(Client{fd, host, port}));
    suiteLog("Accepted client " + host + ":" + std::to_string(port));
}

// Harmless to repeat: a descriptor no longer in clients_ is ignored. The socket is handed to the
// I/O thread for closing, and the wake byte makes that happen without waiting for the poll to time
// out.
void TestSuiteModule::disconnect(int fd) {
    auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const auto& c) { return c->fd == fd; });
    if (it == clients_.end()) return;
    suiteLog("Client Disconnected: " + (*it)->host + ":" + std::to_string((*it)->port));
    clients_.erase(it);
    auto io = ioOf(this);
    {
        std::lock_guard l(io->mutex);
        io->reading.erase(fd);
        io->toClose.push_back(fd);
    }
    if (wakeFds_[1] >= 0) [[maybe_unused]] auto n = ::write(wakeFds_[1], "x", 1);
}

void TestSuiteModule::received(int fd, std::string line) {
    suiteLog("Received Request: " + loggableRequest(line));
    auto request = platform::json::parse(line);
    // A line that is not JSON ends the connection without a reply.
    if (!request) return disconnect(fd);
    startTestingWithRequest(*request);
}

void TestSuiteModule::startTestingWithRequest(const platform::Value& request) {
    // The whole request becomes the configuration of the tests; the login test takes "email" and
    // "password" from it.
    currentTestConfig_ = request;
    testsToRun_ = {"KVTestLoginEmail", "KVTestUploadSession"};
    testResults_.clear();
    runNextTest();
}

void TestSuiteModule::runNextTest() {
    if (testsToRun_.empty()) return finishedRunningTests();
    currentTest_ = makeTest(testsToRun_.front());
    currentTest_->config = currentTestConfig_;
    // shared_from_this requires the module to be owned by a shared_ptr.
    currentTest_->delegate = std::static_pointer_cast<KVTestDelegate>(shared_from_this());
    auto test = currentTest_;  // a test that ends at once replaces currentTest_
    // setUp comes first so that a request failing during test() is already observed.
    test->setUp();
    test->test();
}

void TestSuiteModule::testFinishedWithSuccess(bool success) {
    // Moving the pointer out makes a further report a no-op until another test starts, and the
    // local copy keeps the test alive while its own finish call is still on the stack.
    auto test = std::move(currentTest_);
    if (!test) return;
    test->tearDown();
    testResults_.push_back(
        platform::Dictionary{{"success", success}, {"testId", test->testId()}, {"description", test->description()}});
    // The running test stays at the front of the list until its result is stored.
    if (!testsToRun_.empty()) testsToRun_.erase(testsToRun_.begin());
    runNextTest();
}

void TestSuiteModule::finishedRunningTests() {
    const platform::Value reply = platform::Dictionary{{"testResults", testResults_},
                                                       {"appId", KVHelper::bundleIdentifier()},
                                                       {"appVersion", KVHelper::appShortVersion()}};
    if (clients_.empty()) return;
    const int fd = clients_.front()->fd;
    const std::string text = platform::json::dump(reply);
    std::size_t sent = 0;
    while (sent < text.size()) {
        // send may take just part of the text, so the loop continues from what was accepted.
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process.
        const auto n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    // Reached after a failed send as well, so the connection ends with the reply either way.
    disconnect(fd);
}
