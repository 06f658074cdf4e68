#pragma once
// Lets a test machine run end-to-end checks of the web-service client: listens on TCP port
// 1337, takes one JSON request line (CRLF-terminated) with the test settings, runs its tests one
// after another (sign-in with e-mail and password, upload of a generated ride) and writes one
// JSON report back to the first connected client.
//
// It listens on this machine's loopback address only (a test machine reaches it through a
// forwarded port), and the request is logged with its password masked.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

class KVTestDelegate {
public:
    virtual ~KVTestDelegate() = default;
    virtual void testFinishedWithSuccess(bool success) = 0;
};

// The base of every test: set-up, test and tear-down with the request as configuration.
class KVRemoteInitiatedTest {
public:
    virtual ~KVRemoteInitiatedTest() = default;
    virtual void setUp() {}
    virtual void test() {}
    virtual void tearDown() {}
    virtual std::string description() const { return "No Description provided"; }
    virtual std::string testId() const = 0;
    platform::Value config;
    std::weak_ptr<KVTestDelegate> delegate;

protected:
    void finish(bool success);
    // Ends the test as failed when any web request fails meanwhile.
    void observeNetworkErrors();
    platform::ObserverBag observers_;
    bool finished_ = false;
};

class TestSuiteModule : public KVModule, public KVTestDelegate, public std::enable_shared_from_this<TestSuiteModule> {
    KV_MODULE(TestSuiteModule)
public:
    static constexpr uint16_t kPort = 1337;
    static constexpr double kTimeoutSeconds = 15.0;
    // Tests listen on a free port instead (0).
    static void setPortForTesting(int port);

    TestSuiteModule();
    ~TestSuiteModule() override;

    // The port listened on; 0 when listening failed.
    uint16_t port() const { return port_; }
    // The address listened on ("127.0.0.1"); empty when listening failed.
    std::string listenHost() const;
    std::size_t connectedClientCount() const { return clients_.size(); }
    // The request's text as it may be logged: the password masked.
    static std::string loggableRequest(const std::string& text);

    void startTestingWithRequest(const platform::Value& request);
    void runNextTest();
    void finishedRunningTests();
    void testFinishedWithSuccess(bool success) override;

    const platform::Value& currentTestConfig() const { return currentTestConfig_; }
    const platform::Array& testResults() const { return testResults_; }

private:
    struct Client;
    void ioLoop();
    void accepted(int fd, std::string host, uint16_t port);
    void received(int fd, std::string line);
    void disconnect(int fd);

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread io_;
    std::vector<std::shared_ptr<Client>> clients_;  // main thread; accepted order
    platform::Value currentTestConfig_;
    std::vector<std::string> testsToRun_;
    platform::Array testResults_;
    std::shared_ptr<KVRemoteInitiatedTest> currentTest_;
};
