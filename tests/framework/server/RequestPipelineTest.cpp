// The request pipeline against the stand-in web service: bodies, signing, tries, login on
// demand, status handling, cancellation and time-outs.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "ServerTestSupport.h"
#include "framework/common/KVHelper.h"
#include "framework/server/KVServerTools.h"
#include "framework/server/operations/KVServerRequestSettings.h"
#include "platform/Crypto.h"
#include "platform/Device.h"
#include "platform/Json.h"
#include "platform/net/NetworkActivity.h"

using namespace servertest;
using testsupport::FakeWebService;

namespace {

// POST "/echo": hands back what the service answered.
class EchoOperation : public KVServerOperation {
public:
    explicit EchoOperation(platform::Value body, std::string path = "/echo")
        : KVServerOperation(std::move(path), "POST", std::move(body)) {}
    // What this returns is what the requester's callback receives; passing the answer on whole
    // lets a test compare it with the body it sent.
    platform::Value handleResponseStatusCode2xx(int, const platform::Value& answer) override { return answer; }
};

// A 2xx hook that hands back nothing.
class SilentOperation : public KVServerOperation {
public:
    // Leaves the base class's 2xx hook in place, so the requester gets only what the pipeline adds
    // itself, such as the context.
    SilentOperation() : KVServerOperation("/settings/apps", "GET", {}) {}
};

class Pipeline : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        service.route("POST", "/echo", [](FakeWebService::Call& call) { call.answer = call.body; });
    }
    NotificationLog log{{kNotifyRESTRequestFailedWithObject, kNotifyUserCredentialsWrong}};
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    KVServerCallback toReceiver() { return KVServerCallback::make(receiver, &Receiver::received); }
    // Gives the text of the first broadcast failure and skips credential notices. Without a
    // failure it is empty, so an expected text then fails to match.
    std::string failureText() const {
        auto all = log.all();
        for (auto& n : all)
            if (n.name == kNotifyRESTRequestFailedWithObject) return n.userObject().toString();
        return {};
    }
};

TEST_F(Pipeline, BodiesAboveFiveHundredTwelveBytesGoDeflated) {
    // 512 bytes is the last size sent plain, 513 the first sent deflated.
    struct Case {
        std::size_t jsonBytes;
        bool deflated;
    } cases[] = {{512, false}, {513, true}};
    for (const auto& c : cases) {
        service.clearRequests();
        receiver->results.clear();
        // {"p":"xxx..."} is 8 bytes around the text.
        const platform::Value body = platform::Dictionary{{"p", std::string(c.jsonBytes - 8, 'x')}};
        // Checks the sizing itself: for 513 the text is 505 times x, and 505 + 8 = 513.
        ASSERT_EQ(platform::json::dump(body).size(), c.jsonBytes);
        server->addOperation(std::make_shared<EchoOperation>(body), toReceiver());
        ASSERT_TRUE(settle());
        ASSERT_EQ(service.requestCount(), 1u);
        const auto sent = service.requests().front();
        // Compared as two truth values, so the header must also be missing from the plain body.
        EXPECT_EQ(sent.header("Content-Encoding") == "deflate", c.deflated) << c.jsonBytes;
        // A run of one letter shrinks well under deflate, so the length sent falls below the JSON
        // size; a plain body has exactly that size and the comparison is false.
        EXPECT_EQ(sent.contentLength < static_cast<long>(c.jsonBytes), c.deflated) << c.jsonBytes;
        EXPECT_EQ(sent.header("Accept-Encoding"), "deflate");
        EXPECT_EQ(sent.header("Content-Type"), "application/json");
        EXPECT_EQ(sent.body, platform::json::dump(body));
        ASSERT_EQ(receiver->results.size(), 1u);
        EXPECT_EQ(receiver->results.front(), body);
    }
}

TEST_F(Pipeline, RequestsAreSignedAndCarryTheDeviceHeaders) {
    server->requestSettings();
    server->requestAppEvent("app_start");
    ASSERT_TRUE(settle());
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 2u);
    const auto& get = sent[0];
    EXPECT_TRUE(get.signatureValid);
    EXPECT_EQ(get.header("X-App-Key"), KVServerOperation::kDefaultAppKey);  // the build has no bundle identifier
    EXPECT_EQ(get.header("X-App-Version"), "2.9");
    // The date of the loop's clock in local time, in the service's pattern.
    EXPECT_EQ(get.header("X-Date"), KVServerOperation::dateText(platform::MainLoop::main().now()));
    EXPECT_TRUE(std::regex_match(get.header("X-Date"), std::regex(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d)")));
    // The signature is worked out again from what was sent: for key K and date D it is the SHA-1
    // of "--K--test-secret--D--" in hex. A change to the order, the dashes or the date pattern
    // breaks it.
    EXPECT_EQ(get.header("X-Auth-Token"),
              platform::crypto::sha1Hex("--" + get.header("X-App-Key") + "--test-secret--" + get.header("X-Date") + "--"));
    EXPECT_EQ(get.header("X-Device-Vendor"), "Apple");
    EXPECT_EQ(get.header("X-Screen-Pixels"), "640x960");
    EXPECT_FALSE(get.header("X-Locale").empty());
    EXPECT_FALSE(get.header("X-Device-Firmware").empty());
    // A GET has no body and none of the body's headers.
    EXPECT_TRUE(get.body.empty());
    EXPECT_EQ(get.header("Content-Encoding"), "");
    EXPECT_EQ(get.header("Content-Type"), "");
    EXPECT_EQ(get.header("X-Device-Token"), "");
    // The application event identifies the installation.
    EXPECT_EQ(sent[1].header("X-Device-Token"), KVHelper::uniqueIdentifier());
}

TEST_F(Pipeline, TheCarrierGoesAlongOnlyWhereTelephonyGivesOne) {
    // Device::current() is shared by the process, so the carrier has to be cleared again below or
    // it would appear in the headers of later tests.
    auto& device = platform::Device::current();
    server->requestSettings();
    ASSERT_TRUE(settle());
    device.setCarrier(platform::Device::Carrier{"Fennonet", "262", "01"});
    server->requestSettings();
    ASSERT_TRUE(settle());
    device.setCarrier(std::nullopt);
    const auto sent = service.requests();
    ASSERT_EQ(sent.size(), 2u);
    // Counts the header instead of reading it, to tell a missing one from an empty one.
    EXPECT_EQ(sent[0].headers.count("X-Carrier"), 0u);
    EXPECT_EQ(sent[1].header("X-Carrier"), "Fennonet;MCC=262;MNC=01");
}

TEST_F(Pipeline, TheNetworkIndicatorShowsWhileRequestsRunAndGoesWithThem) {
    std::vector<bool> shown;
    // The listener writes into a local, so it must be taken out before the test returns.
    platform::NetworkActivity::setListener([&shown](bool visible) { shown.push_back(visible); });
    // The dropped connection makes the first request try again, so the run also covers the gap
    // between two tries.
    service.script("GET /settings/apps", FakeWebService::Scripted::dropped());
    server->requestSettings();
    server->requestAppEvent("app_start");
    ASSERT_TRUE(settle());
    // The indicator goes when the last operation is let go on its queue, which may come after
    // its answer has been handled.
    EXPECT_TRUE(pumpUntil([] { return !platform::NetworkActivity::isVisible(); }));
    platform::MainLoop::main().runUntilIdle();
    platform::NetworkActivity::setListener({});
    // Shown once for the run of both (on a serial queue they follow each other), hidden once
    // after the last was released.
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.front());
    EXPECT_FALSE(shown.back());
    // Neighbours must differ: true, false, true, false would pass, true, true would not.
    for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_NE(shown[i], shown[i - 1]) << i;
}

TEST_F(Pipeline, AWrongSignatureIsRefusedByTheServiceAndBroadcast) {
    delegate->appSecret = "not-the-secret";
    server->requestSettingsWithTargetAndSelector(toReceiver());
    ASSERT_TRUE(settle());
    ASSERT_EQ(service.requestCount(), 1u);  // an answer came: no further try
    EXPECT_FALSE(service.requests().front().signatureValid);
    EXPECT_EQ(service.requests().front().status, 403);
    EXPECT_TRUE(receiver->results.empty());
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 1u);
    EXPECT_EQ(failureText(), "No Connection");
}

TEST_F(Pipeline, TwoDroppedConnectionsThenTheThirdTrySucceeds) {
    // 77 is a mark: finding it in the settings below shows that the third answer was applied, not
    // merely received.
    service.withStore([](FakeWebService::Store& s) { s.settings = platform::Dictionary{{"gpsLostTimeout", 77}}; });
    // Each scripted entry is used up by one request. Two are queued, so the third try gets the
    // ordinary answer.
    service.script("GET /settings/apps", FakeWebService::Scripted::dropped());
    service.script("GET /settings/apps", FakeWebService::Scripted::dropped());
    server->requestSettings();
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.requestsTo("/settings/apps").size(), 3u);
    EXPECT_EQ(settings->gpsLostTimeout(), 77);
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);

    // A third drop leaves no try: "No Connection".
    service.clearRequests();
    for (int i = 0; i < 3; ++i) service.script("GET /settings/apps", FakeWebService::Scripted::dropped());
    server->requestSettings();
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.requestsTo("/settings/apps").size(), 3u);
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 1u);
}

TEST_F(Pipeline, ALoginTryDoesNotUseUpATryOfTheRequest) {
    const std::uint64_t id = signIn();
    // The login is not scripted and gets through. If it counted as a try, login plus two drops
    // would make three and the last POST would not be sent.
    service.script("POST /users/me", FakeWebService::Scripted::dropped());
    service.script("POST /users/me", FakeWebService::Scripted::dropped());
    server->requestMeWithTargetSelector(toReceiver());
    ASSERT_TRUE(settle());
    // One login, then all three tries for the request itself (the third answered).
    std::vector<std::string> paths;
    for (auto& r : service.requests()) paths.push_back(r.method + " " + r.path);
    const std::string userPath = "GET /users/" + std::to_string(id);
    EXPECT_EQ(paths, (std::vector<std::string>{"POST /auth/login", "POST /users/me", "POST /users/me",
                                               "POST /users/me", userPath}));
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_TRUE(receiver->results.front().isObject());
    // The login refreshed the profile behind the request.
    EXPECT_EQ(delegate->user->firstname(), "Ada");
}

TEST_F(Pipeline, AChallengeMakesTheNextTryALogin) {
    const std::uint64_t id = signIn();
    server->updateUserFromServerTargetSelector(id, toReceiver());
    ASSERT_TRUE(settle());
    std::vector<std::string> paths;
    for (auto& r : service.requests()) paths.push_back(r.method + " " + r.path + " " + std::to_string(r.status));
    const std::string user = "GET /users/" + std::to_string(id);
    // 401 with a challenge, the login, the request again; the refresh the login queued comes last.
    EXPECT_EQ(paths, (std::vector<std::string>{user + " 401", "POST /auth/login 200", user + " 200", user + " 200"}));
    // One result although the user was fetched twice with success: the refresh belongs to the
    // login, not to this requester.
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_EQ(receiver->results.front(), (platform::Value(platform::Dictionary{{"success", true}})));
}

TEST_F(Pipeline, WrongCredentialsAreAnnouncedAndNotBroadcast) {
    signIn();
    // Changed only on the app's side, so the service refuses the login.
    delegate->user->setPassword("wrong");
    server->requestMeWithTargetSelector(toReceiver());
    ASSERT_TRUE(settle());
    ASSERT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(service.requests().front().path, "/auth/login");
    EXPECT_EQ(log.count(kNotifyUserCredentialsWrong), 1u);
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);
    EXPECT_TRUE(receiver->results.empty());
}

TEST_F(Pipeline, StatusCodesEndTheRunAsTheServiceMeantThem) {
    // 401 ends without either notice here, 402 counts as wrong credentials, and the other listed
    // codes are broadcast as failures, an unexpected one such as 418 included.
    struct Case {
        int status;
        std::size_t credentials, failures;
    } cases[] = {{401, 0, 0}, {402, 1, 0}, {403, 0, 1}, {406, 0, 1}, {500, 0, 1}, {418, 0, 1}};
    for (const auto& c : cases) {
        // A log for each case, because the counts of the fixture's log would add up over the loop.
        NotificationLog local{{kNotifyRESTRequestFailedWithObject, kNotifyUserCredentialsWrong}};
        service.script("GET /settings/apps", FakeWebService::Scripted::answered(c.status));
        server->requestSettingsWithTargetAndSelector(toReceiver());
        ASSERT_TRUE(settle());
        EXPECT_EQ(local.count(kNotifyUserCredentialsWrong), c.credentials) << c.status;
        EXPECT_EQ(local.count(kNotifyRESTRequestFailedWithObject), c.failures) << c.status;
    }
    EXPECT_TRUE(receiver->results.empty());
    EXPECT_EQ(service.requestCount(), std::size(cases));  // an answer is never tried again
}

TEST_F(Pipeline, OfflineModeFailsAtOnceWithoutSending) {
    // Mind the sense of the value: 1 puts the app into offline mode, and 0 ends it.
    settings->setOnlineMode(1);
    server->requestSettingsWithTargetAndSelector(toReceiver());
    server->requestAppEvent("app_start");
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.requestCount(), 0u);
    // The first request's failure drops the second, queued behind it.
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 1u);
    EXPECT_EQ(failureText(), "App is currently in Offline Mode. Request will not be performed.");
    EXPECT_TRUE(receiver->results.empty());
}

TEST_F(Pipeline, AFailureCancelsEveryQueuedRequest) {
    auto other = std::make_shared<Receiver>();
    // The first request fails after a moment, while five others, of two requesters, wait.
    service.script("GET /settings/apps", FakeWebService::Scripted::delayed(0.3, 500));
    // The delay of 0.3 s keeps this request running while the next five are queued.
    server->requestSettingsWithTargetAndSelector(toReceiver());
    for (int i = 0; i < 3; ++i) server->requestSettingsWithTargetAndSelector(toReceiver());
    for (int i = 0; i < 2; ++i) server->requestSettingsWithTargetAndSelector(KVServerCallback::make(other, &Receiver::received));
    ASSERT_TRUE(settle());
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 1u);
    EXPECT_EQ(service.requestCount(), 1u);  // none of the five went
    EXPECT_TRUE(receiver->results.empty());
    EXPECT_TRUE(other->results.empty());

    // A request queued after the failure runs normally.
    server->requestSettingsWithTargetAndSelector(KVServerCallback::make(other, &Receiver::received));
    ASSERT_TRUE(settle());
    ASSERT_EQ(other->results.size(), 1u);
    EXPECT_TRUE(other->results.front().isDictionary());
}

// A requester that waits learns of every end without an answer, with what the rider is told:
// its own failure's message, the message of the failure that dropped it from the queue, or
// "No Connection" for an end without a broadcast (a 401, a cancellation); an answer tells it
// nothing more.
TEST_F(Pipeline, EveryEndWithoutAnswerTellsTheWaitingRequesterWhy) {
    std::vector<std::string> reasons;
    // Builds a fresh callback for each request, with an answer going to the receiver and a failure
    // to reasons. It writes into locals, so the test must see each request end before it returns.
    auto waiting = [&] {
        KVServerCallback c = toReceiver();
        c.failed = [&](const std::string& reason) { reasons.push_back(reason); };
        return c;
    };
    settings->setOnlineMode(1);
    server->requestSettingsWithTargetAndSelector(waiting());
    server->requestSettingsWithTargetAndSelector(waiting());  // dropped by the first one's failure
    ASSERT_TRUE(pumpUntil([&] { return reasons.size() == 2; }));
    const std::string offline = "App is currently in Offline Mode. Request will not be performed.";
    EXPECT_EQ(reasons, (std::vector<std::string>{offline, offline}));

    settings->setOnlineMode(0);
    reasons.clear();
    service.script("GET /settings/apps", FakeWebService::Scripted::answered(401));
    server->requestSettingsWithTargetAndSelector(waiting());
    ASSERT_TRUE(pumpUntil([&] { return reasons.size() == 1; }));
    server->requestSettingsWithTargetAndSelector(waiting());  // answered
    ASSERT_TRUE(pumpUntil([&] { return receiver->results.size() == 1; }));
    ASSERT_TRUE(settle());
    // Still the single reason from the 401: the answered request added a result and no reason.
    EXPECT_EQ(reasons, (std::vector<std::string>{"No Connection"}));
    EXPECT_EQ(receiver->results.size(), 1u);

    reasons.clear();
    // Set for the path rather than for one request, and so put back to None at the end.
    service.failPath("GET /settings/apps", FakeWebService::PathFailure::ServerError);
    server->requestSettingsWithTargetAndSelector(waiting());
    ASSERT_TRUE(pumpUntil([&] { return reasons.size() == 1; }));
    EXPECT_EQ(reasons, (std::vector<std::string>{"No Connection"}));
    EXPECT_EQ(service.requestsTo("/settings/apps").back().status, 500);
    service.failPath("GET /settings/apps", FakeWebService::PathFailure::None);
}

// A try's time limit comes from the configuration when it names a shorter one than 20 s.
TEST_F(Pipeline, TheTimeLimitOfATryIsAConfigurationThatTestsShorten) {
    // Zero takes the override away, so the value falls back to the configuration and then to the
    // constant.
    KVServerOperation::setTimeoutForTesting(0);
    EXPECT_EQ(KVServerOperation::timeoutSeconds(), KVServerOperation::kTimeoutSeconds);  // the test configuration names none
    KVServerOperation::setTimeoutForTesting(0.25);
    EXPECT_EQ(KVServerOperation::timeoutSeconds(), 0.25);
}

TEST_F(Pipeline, ContextTravelsBackAndAGoneTargetHearsNothing) {
    auto op = std::make_shared<SilentOperation>();
    op->setTheContext("ctx");
    server->addOperation(op, toReceiver());
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_EQ(receiver->results.front(), (platform::Value(platform::Dictionary{{"context", "ctx"}})));

    auto gone = std::make_shared<Receiver>();
    server->addOperation(std::make_shared<EchoOperation>(platform::Dictionary{{"a", 1}}),
                         KVServerCallback::make(gone, &Receiver::received));
    std::weak_ptr<Receiver> watch = gone;
    // The test's own reference is dropped while the request is on its way. Were the pipeline to
    // keep the target alive for good, watch would not expire.
    gone.reset();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(service.requestsTo("/echo").size(), 1u);
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);
}

TEST_F(Pipeline, AHungServerEndsAtTheTimeOutWhileTheMainLoopRuns) {
    auto& loop = platform::MainLoop::main();
    // The ticks must follow real time here, since the test measures a real wait in the worker.
    loop.useWallClock();
    KVServerOperation::setTimeoutForTesting(0.3);
    // One held answer for each try; 30 s is far beyond the 0.3 s limit, so each try ends by timing
    // out.
    for (int i = 0; i < 3; ++i) service.script("GET /settings/apps", FakeWebService::Scripted::delayed(30));
    int ticks = 0;
    loop.callEvery(0.02, [&] { ++ticks; });
    const auto start = std::chrono::steady_clock::now();
    server->requestSettings();
    ASSERT_TRUE(pumpUntil([&] { return log.count(kNotifyRESTRequestFailedWithObject) == 1; }, 20));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(service.requestsTo("/settings/apps").size(), 3u);
    EXPECT_GE(waited, 0.9);  // three tries of 0.3 s each
    // Well under the 30 s the service holds an answer, so the wait ended by the limit and not by a
    // late reply.
    EXPECT_LT(waited, 15.0);
    // 0.9 s would hold 45 ticks of 0.02 s; asking for more than 10 leaves room for a slow machine.
    EXPECT_GT(ticks, 10);  // the loop went on while the worker waited
    EXPECT_EQ(failureText(), "No Connection");
    service.stop();  // lets the held handlers go
}

TEST_F(Pipeline, NeitherBodiesNorPasswordsNorSignaturesReachTheConsole) {
    // The detailed log is switched on so that the run writes request lines to look through.
    server->setDetailedKVDisplayLogs(true);
    signIn("secretive@example.org", "Sup3r-Secret-pw");
    const std::string logFile = (dataDir() / "stderr.txt").string();
    std::filesystem::create_directories(dataDir());
    // Empties the buffer first, so earlier text does not end up in the captured file.
    std::fflush(stderr);
    const int saved = dup(2);
    const int fd = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Puts the file in place of descriptor 2 for the whole process, so what worker threads write
    // is caught too. The copy in saved brings the console back.
    dup2(fd, 2);
    server->requestMeWithTargetSelector(toReceiver());
    server->addOperation(std::make_shared<EchoOperation>(platform::Dictionary{{"note", "private-body-text"}}));
    // Kept rather than asserted at once: a fatal failure would return with stderr still going to
    // the file.
    const bool settled = settle();
    std::fflush(stderr);
    dup2(saved, 2);
    ::close(fd);
    ::close(saved);
    ASSERT_TRUE(settled);
    std::ifstream in(logFile);
    std::stringstream text;
    text << in.rdbuf();
    const std::string console = text.str();
    // Shows that the capture worked. Against an empty file the searches below would find nothing
    // and pass.
    EXPECT_NE(console.find("POST /users/me -> 200 OK"), std::string::npos) << console;
    // The signature is taken from a request really sent. If it were empty, find() would return 0
    // and the check would fail rather than pass unnoticed.
    for (const std::string& secret : {std::string("Sup3r-Secret-pw"), std::string("private-body-text"),
                                      std::string("secretive@example.org"), service.requests().front().header("X-Auth-Token")})
        EXPECT_EQ(console.find(secret), std::string::npos) << secret;
}

TEST_F(Pipeline, AServiceWhoseCertificateIsNotTrustedIsNeverTalkedTo) {
    // A self-signed certificate, as a man in the middle would present.
    const std::string key = (dataDir() / "key.pem").string(), cert = (dataDir() / "cert.pem").string();
    std::filesystem::create_directories(dataDir());
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" + key +
                             "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    httplib::SSLServer tls(cert.c_str(), key.c_str());
    ASSERT_TRUE(tls.is_valid());
    // Counted on the server's thread and read on the test's, hence atomic.
    std::atomic<int> served{0};
    tls.Get("/webapps/services/settings/apps", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("{}", "application/json");
    });
    // The port is chosen and bound before the thread starts, so it can go into the address below.
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { tls.listen_after_bind(); });
    KVFramework::sharedKVFramework()->setServerBaseUrl("https://127.0.0.1:" + std::to_string(port) + "/webapps/services");
    server->requestSettingsWithTargetAndSelector(toReceiver());
    // Kept until the server is stopped and the thread joined: returning early with a joinable
    // std::thread would end the process.
    const bool settled = settle();
    tls.stop();
    thread.join();
    ASSERT_TRUE(settled);
    // The handshake fails before an HTTP request is sent, so the handler does not run.
    EXPECT_EQ(served.load(), 0);
    EXPECT_TRUE(receiver->results.empty());
    EXPECT_EQ(failureText(), "No Connection");
}

TEST(ServerAddresses, OnlyHttpsOrThisMachineAndIdsStayOnePathSegment) {
    KVServerOperation op;
    // Plain http is accepted only for this machine. In the row with an @ the loopback address is
    // just a user name and the real host is another one, so it is refused. ftp is refused even for
    // this machine.
    struct Case {
        const char* address;
        bool allowed;
    } addresses[] = {{"https://api.example.org/webapps/services/x", true},
                     {"http://127.0.0.1:8080/webapps/services/x", true},
                     {"http://localhost:1/x", true},
                     {"http://[::1]:1/x", true},
                     {"http://api.example.org/webapps/services/x", false},
                     {"http://127.0.0.1@api.example.org/x", false},
                     {"ftp://127.0.0.1/x", false}};
    for (const auto& c : addresses) EXPECT_EQ(op.getURLRequestWithString(c.address).has_value(), c.allowed) << c.address;

    // Characters that would split or end a path segment are escaped: a/b becomes a%2Fb and stays
    // one segment. The dots of .. are escaped too, or they would mean the parent folder. Text
    // outside ASCII is escaped byte by byte, so the two UTF-8 bytes of ä give %C3%A4.
    struct Segment {
        const char* id;
        const char* encoded;
    } segments[] = {{"4e2f9c", "4e2f9c"}, {"a/b", "a%2Fb"}, {"..", "%2E%2E"}, {"x?y#z", "x%3Fy%23z"},
                    {"r 1&2", "r%201%262"}, {"\xC3\xA4", "%C3%A4"}};
    for (const auto& s : segments) EXPECT_EQ(KVServerTools::pathSegment(s.id), s.encoded) << s.id;
}

}  // namespace
