#pragma once
// The framework with reachability and the server module, talking to the stand-in web service
// on 127.0.0.1; the main loop on its virtual clock is pumped while the worker thread waits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/social/FacebookModule.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerOperation.h"
#include "platform/MainLoop.h"
#include "platform/net/HttpCookieJar.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/EndFrameworkWork.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"
#include "support/webservice/FakeWebService.h"

namespace servertest {

// What a requester received, in order.
struct Receiver {
    std::vector<platform::Value> results;
    void received(const platform::Value& v) { results.push_back(v); }
};

// Notifications seen on the main thread (and from workers, guarded).
struct NotificationLog {
    explicit NotificationLog(std::vector<std::string> names) {
        for (const auto& n : names)
            platform::NotificationCenter::defaultCenter().observe(bag, n, nullptr, [this](const platform::Notification& note) {
                std::lock_guard l(m);
                seen.push_back(note);
            });
    }
    std::size_t count(const std::string& name) const {
        std::lock_guard l(m);
        std::size_t n = 0;
        for (const auto& s : seen) n += s.name == name;
        return n;
    }
    std::vector<platform::Notification> all() const {
        std::lock_guard l(m);
        return seen;
    }
    mutable std::mutex m;
    std::vector<platform::Notification> seen;
    platform::ObserverBag bag;
};

// A user of the stand-in, made the delegate's current (signed-in) user.
inline std::uint64_t signInAs(testsupport::FakeWebService& service, testsupport::FakeFrameworkDelegate& delegate,
                              const testsupport::FakeWebService::User& u) {
    const std::uint64_t id = service.addUser(u);
    delegate.user->setIsLocal(false);
    delegate.user->setGlobalId(id);
    delegate.user->setEmail(u.email);
    delegate.user->setPassword(u.password);
    return id;
}

class ServerTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        startService();
        if (HasFatalFailure()) return;
        startFramework();
    }
    // A clean process with the stand-in service running; the framework not started yet.
    void startService() {
        FrameworkTest::SetUp();
        platform::HttpCookieJar::shared()->clear();
        KVServerOperation::setTimeoutForTesting(5.0);
        ASSERT_NE(service.start(), 0);
        delegate->user->setUserId(1);
    }
    // The framework with these modules, talking to the stand-in.
    void startFramework(const std::vector<KVModuleClass>& modules = {KVFInternetReachabilityModule::moduleClass(),
                                                                     KVServerModule::moduleClass(),
                                                                     FacebookModule::moduleClass()}) {
        auto framework = KVFramework::sharedKVFramework();
        framework->setServerBaseUrl(service.baseUrl());
        framework->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(delegate, settings, storage, modules);
        server = KVServerModule::sharedKVServerModule();
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override {
        testsupport::endFrameworkWork();
        server.reset();
        KVServerOperation::setTimeoutForTesting(0);
        FrameworkTest::TearDown();  // the module goes: its worker is released
        service.stop();
    }

    // The signed-in user of the stand-in, as the application's current user.
    std::uint64_t signIn(const std::string& email = "rider@example.org", const std::string& password = "pw") {
        testsupport::FakeWebService::User u;
        u.email = email;
        u.password = password;
        u.firstName = "Ada";
        return signInAs(service, *delegate, u);
    }

    // Pumps the main loop until every queued request ended (real time, at most `seconds`).
    bool settle(double seconds = 20) {
        auto& loop = platform::MainLoop::main();
        return loop.runUntil([&] { return server->operationCount() == 0; }, seconds) && (loop.runUntilIdle(), true);
    }
    bool pumpUntil(const std::function<bool()>& done, double seconds = 20) {
        return platform::MainLoop::main().runUntil(done, seconds);
    }

    testsupport::FakeWebService service;
    std::shared_ptr<testsupport::FakeFrameworkDelegate> delegate = std::make_shared<testsupport::FakeFrameworkDelegate>();
    std::shared_ptr<testsupport::FakeFrameworkSettings> settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    std::shared_ptr<KVServerModule> server;
    // The framework's storage; a test sets it before SetUp runs (null: none).
    std::shared_ptr<KVStorageDelegate> storage;
};

}  // namespace servertest
