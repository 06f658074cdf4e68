// The remote test harness: a request line over TCP runs the login and upload tests against the
// stand-in service and answers with one JSON report.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "framework/server/ServerTestSupport.h"
#include "framework/server/TestSuiteModule.h"
#include "platform/Json.h"

namespace {

using testsupport::FakeWebService;

// A client of the harness.
class HarnessClient {
public:
    // Connects to loopback and keeps the outcome in a flag, because gtest's ASSERT macros cannot
    // be used in a constructor. The system can complete a connect before the harness has accepted
    // it, so tests also wait for the harness's own client count.
    explicit HarnessClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~HarnessClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    // The whole text must go out in one call. A failed ASSERT leaves only this method, not the
    // test that called it.
    void send(const std::string& text) { ASSERT_EQ(::send(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size())); }
    // Reads without waiting; true once the harness closed the connection.
    bool poll() {
        char buf[4096];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            // A timeout of 0 returns at once. This runs as the condition of a loop pump, and
            // waiting here would keep the loop from serving the harness.
            if (::poll(&p, 1, 0) <= 0) return false;
            const auto n = ::recv(fd_, buf, sizeof buf, 0);
            // 0 is an orderly close and a negative value an error; both count as closed. Data that
            // came before is already in received, which grows over several calls because TCP keeps
            // no message borders.
            if (n <= 0) return true;
            received.append(buf, static_cast<std::size_t>(n));
        }
    }
    std::string received;

private:
    int fd_ = -1;
    bool connected_ = false;
};

class RemoteHarnessTest : public servertest::ServerTest {
protected:
    void SetUp() override {
        // Port 0 lets the system choose a free port, so the real one has to be read from
        // harness->port(). It must be set before the framework starts the module.
        TestSuiteModule::setPortForTesting(0);
        startService();
        // A fatal failure inside startService() only returns from that helper, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        signIn("tester@example.org", "s3cret-pw");
        startFramework({KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(),
                        TestSuiteModule::moduleClass()});
        harness = TestSuiteModule::sharedTestSuiteModule();
        ASSERT_NE(harness, nullptr);
        ASSERT_NE(harness->port(), 0);
    }
    void TearDown() override {
        // Gives up the fixture's reference first, so that it does not keep the module alive while
        // the base class tears down.
        harness.reset();
        ServerTest::TearDown();
        TestSuiteModule::setPortForTesting(-1);
    }
    // Pumps the loop until the client's connection was closed by the harness.
    bool closedBy(HarnessClient& c, double seconds = 20) { return pumpUntil([&] { return c.poll(); }, seconds); }
    bool accepted(std::size_t n) { return pumpUntil([&] { return harness->connectedClientCount() == n; }, 5); }
    std::shared_ptr<TestSuiteModule> harness;
};

TEST_F(RemoteHarnessTest, ListensOnLoopbackOnly) {
    EXPECT_EQ(harness->listenHost(), "127.0.0.1");
}

TEST_F(RemoteHarnessTest, RequestRunsLoginThenUploadAndNeverLogsThePassword) {
    HarnessClient client(harness->port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(accepted(1));
    testing::internal::CaptureStderr();
    client.send(R"({"email": "tester@example.org", "password": "s3cret-pw"})" "\r\n");
    const bool closed = closedBy(client, 30);
    // The capture ends before the ASSERT on closed; a failure there would otherwise leave the test
    // with stderr still redirected.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(closed);
    EXPECT_EQ(log.find("s3cret-pw"), std::string::npos) << log;
    // Shows that the request was logged at all; without it, the missing password above would prove
    // nothing.
    EXPECT_NE(log.find("Received Request: "), std::string::npos);
    auto reply = platform::json::parse(client.received);
    ASSERT_TRUE(reply) << client.received;
    const auto& results = (*reply)["testResults"];
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.at(0)["testId"], platform::Value("KVTestLoginEmail"));
    EXPECT_EQ(results.at(0)["description"], platform::Value("Login with email and password"));
    EXPECT_EQ(results.at(0)["success"], platform::Value(true));
    EXPECT_EQ(results.at(1)["testId"], platform::Value("KVTestUploadSession"));
    EXPECT_EQ(results.at(1)["success"], platform::Value(true));
    EXPECT_TRUE((*reply)["appId"].isString());
    EXPECT_TRUE((*reply)["appVersion"].isString());
    EXPECT_EQ(service.withStore([](FakeWebService::Store& s) { return s.rides.size(); }), 1u);
}

TEST_F(RemoteHarnessTest, ALoginAnswerWithoutSuccessFailsItsTest) {
    // The status is 200 but the body is an empty object, so the HTTP status alone must not count
    // as a login. The upload result is still reported, which keeps the list at two entries.
    service.script("POST /auth/login", FakeWebService::Scripted::answered(200, "{}"));
    HarnessClient client(harness->port());
    ASSERT_TRUE(accepted(1));
    client.send(R"({"email": "tester@example.org", "password": "s3cret-pw"})" "\r\n");
    ASSERT_TRUE(closedBy(client, 30));
    auto reply = platform::json::parse(client.received);
    ASSERT_TRUE(reply) << client.received;
    EXPECT_EQ((*reply)["testResults"].at(0)["success"], platform::Value(false));
    EXPECT_EQ((*reply)["testResults"].size(), 2u);
}

TEST_F(RemoteHarnessTest, ARequestThatIsNotJsonClosesWithoutAnswer) {
    HarnessClient client(harness->port());
    ASSERT_TRUE(accepted(1));
    client.send("email=a&password=b\r\n");
    ASSERT_TRUE(closedBy(client));
    EXPECT_TRUE(client.received.empty());
    EXPECT_TRUE(accepted(0));
}

TEST_F(RemoteHarnessTest, TheReplyGoesToTheFirstClient) {
    HarnessClient first(harness->port());
    // Waiting for the first client before the second connects fixes which of them is the first.
    ASSERT_TRUE(accepted(1));
    HarnessClient second(harness->port());
    ASSERT_TRUE(accepted(2));
    second.send(R"({"email": "tester@example.org", "password": "s3cret-pw"})" "\r\n");
    ASSERT_TRUE(closedBy(first, 30));
    EXPECT_NE(first.received.find("testResults"), std::string::npos);
    // False means still open with nothing left to read: the client that sent the request gets
    // neither the answer nor a close.
    EXPECT_FALSE(second.poll());
    EXPECT_TRUE(second.received.empty());
}

TEST(RemoteHarnessLog, PasswordIsMaskedAndOtherTextOnlyMeasured) {
    // The mask has eight stars for a password of two letters, so the log does not give away its
    // length. Text that is no JSON is reduced to its size: 8 + 1 + 2 = 11 bytes.
    EXPECT_EQ(TestSuiteModule::loggableRequest(R"({"email":"a@b.c","password":"pw"})"),
              R"({"email":"a@b.c","password":"********"})");
    EXPECT_EQ(TestSuiteModule::loggableRequest("password=pw"), "(not JSON, 11 bytes)");
}

}  // namespace
