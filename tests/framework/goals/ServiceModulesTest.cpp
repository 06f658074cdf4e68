// The framework's service modules that the application's list leaves out: each started from a
// list that names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageAdapter.h"
#include "framework/server/KVAppAnalyticsModule.h"
#include "framework/server/KVFMonitoringModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/ApplicationEvents.h"
#include "platform/PropertyList.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

class ServiceModulesTest : public testsupport::FrameworkTest {
protected:
    // A fresh process start with this module list (the data folder stays).
    void startProcess(std::vector<KVModuleClass> list) {
        // The old run gets no termination notice before it is dropped, which is what makes a
        // second start look like one after a kill. Files in the data folder are all that passes
        // from one run to the next.
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            std::make_shared<testsupport::FakeFrameworkDelegate>(), std::make_shared<testsupport::FakeFrameworkSettings>(),
            std::make_shared<KVStorageAdapter>(), std::move(list));
    }
    std::size_t count(const std::string& name) {
        std::size_t n = 0;
        // The comparison gives 0 or 1, so the sum is the number of matches.
        for (const auto& s : seen) n += s == name;
        return n;
    }
    void listen(const std::string& name) {
        platform::NotificationCenter::defaultCenter().observe(bag, name, nullptr,
                                                              [this, name](const platform::Notification&) {
                                                                  seen.push_back(name);
                                                              });
    }
    std::vector<std::string> seen;
    // Declared after seen and therefore destroyed before it; the observers kept here write into
    // that vector.
    platform::ObserverBag bag;
};

// Writes each call down as one text in the order of arrival. Tests compare the whole list, so an
// extra, missing or misplaced call fails as well as a wrong argument.
struct RecordingAgent : KVFMonitoringAgent {
    std::vector<std::string> calls;
    StartOptions started;
    void start(const StartOptions& o) override {
        // Keeps the full options, because the text below holds only two of them.
        started = o;
        calls.push_back("start " + o.applicationId + " " + o.serverName);
    }
    void shutdown() override { calls.push_back("shutdown"); }
    void flushEvents() override { calls.push_back("flush"); }
    void enterAction(const std::string& n) override { calls.push_back("enter " + n); }
    void leaveAction(const std::string& n) override { calls.push_back("leave " + n); }
    void reportEvent(const std::string& n) override { calls.push_back("event " + n); }
    void reportValue(const std::string& n, int v) override { calls.push_back("value " + n + " " + std::to_string(v)); }
};

TEST_F(ServiceModulesTest, MonitoringFacadeDoesNothingWithoutItsModule) {
    startProcess({});
    // With an empty module list there is no shared instance, so the static calls that follow must
    // cope with null.
    EXPECT_EQ(KVFMonitoringModule::sharedKVFMonitoringModule(), nullptr);
    KVFMonitoringModule::startupWithApplicationIdServerName("app", "mon.example.org");
    KVFMonitoringModule::reportEvent("SportSession.Started");
    KVFMonitoringModule::shutdown();  // no instance, no crash
}

TEST_F(ServiceModulesTest, MonitoringFacadeForwardsToTheAgentAndChecksCertificates) {
    startProcess({KVFMonitoringModule::moduleClass()});
    auto module = KVFMonitoringModule::sharedKVFMonitoringModule();
    ASSERT_NE(module, nullptr);
    // The module runs but has no agent. The event is dropped and not saved up: the list below
    // begins with the start and does not contain it.
    KVFMonitoringModule::reportEvent("before an agent");  // nothing behind the facade yet
    auto agent = std::make_shared<RecordingAgent>();
    module->setAgent(agent);
    KVFMonitoringModule::startupWithApplicationIdServerName("app-1", "mon.example.org");
    KVFMonitoringModule::enterAction("Login");
    KVFMonitoringModule::leaveAction("Login");
    KVFMonitoringModule::reportEvent("SportSession.Finished");
    KVFMonitoringModule::reportValueValue("rides", 3);
    KVFMonitoringModule::flushEvents();
    KVFMonitoringModule::shutdown();
    EXPECT_EQ(agent->calls, (std::vector<std::string>{"start app-1 mon.example.org", "enter Login", "leave Login",
                                                      "event SportSession.Finished", "value rides 3", "flush",
                                                      "shutdown"}));
    // The caller gives only an id and a server name, so certificate checking has to be switched on
    // by the facade itself.
    EXPECT_TRUE(agent->started.validateCertificates);
    EXPECT_TRUE(agent->started.certificateFile.empty());
}

TEST_F(ServiceModulesTest, RideEndsReachTheMonitoringAgentOnlyWhenItsModuleRuns) {
    // Spelled out instead of using startProcess because this test needs KVMemoryStorage and not
    // the plain adapter.
    KVFramework::resetForTesting();
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::make_shared<testsupport::FakeFrameworkDelegate>(), std::make_shared<testsupport::FakeFrameworkSettings>(),
        std::make_shared<KVMemoryStorage>(), {SessionModule::moduleClass(), KVFMonitoringModule::moduleClass()});
    auto agent = std::make_shared<RecordingAgent>();
    KVFMonitoringModule::sharedKVFMonitoringModule()->setAgent(agent);
    auto session = SessionModule::sharedSessionModule();
    // Each way of ending a ride needs a current session of its own: stopping one reports Finished,
    // deleting the next reports Discarded. The agent was never started, so the list has no start
    // entry.
    session->setCurSession(std::make_shared<KVSession>());
    session->stopSession();
    session->setCurSession(std::make_shared<KVSession>());
    session->deleteCurrentSession();
    EXPECT_EQ(agent->calls, (std::vector<std::string>{"event SportSession.Finished", "event SportSession.Discarded"}));
}

TEST_F(ServiceModulesTest, AppAnalyticsReportsOnlyARunKilledDuringARide) {
    // Has to come before the first start, since the report is sent while the module starts. The
    // observer stays registered over the restarts below.
    listen(kNotifyAnalyticLowMemoryCrashWithSessionRunning);
    auto& nc = platform::NotificationCenter::defaultCenter();
    const auto list = std::vector<KVModuleClass>{KVAppAnalyticsModule::moduleClass()};

    startProcess(list);  // first start ever: no file
    auto module = KVAppAnalyticsModule::sharedKVAppAnalyticsModule();
    ASSERT_NE(module, nullptr);
    const std::string path = module->persistedDictionaryPath();
    EXPECT_EQ(std::filesystem::path(path).filename(), "appAnalytics.plist");
    // The running mark is written during the start itself; a kill gives no later chance to do it.
    EXPECT_TRUE(platform::PropertyList::readFile(path).value()["appIsRunning"].toBool());
    EXPECT_EQ(count(kNotifyAnalyticLowMemoryCrashWithSessionRunning), 0u);
    // Drops the old instance before the next start. The path was copied and stays usable.
    module.reset();

    // The file still says that the app is running, but no ride is marked. Both marks are needed
    // for a report.
    startProcess(list);  // the last run was killed, but no ride ran
    EXPECT_EQ(count(kNotifyAnalyticLowMemoryCrashWithSessionRunning), 0u);
    // The ride mark reaches the file as soon as the notification is posted, so it survives a kill
    // at any later moment.
    nc.post(kNotifySessionDidStart);
    EXPECT_TRUE(platform::PropertyList::readFile(path).value()["sessionIsRunning"].toBool());

    startProcess(list);  // killed during the ride
    EXPECT_EQ(count(kNotifyAnalyticLowMemoryCrashWithSessionRunning), 1u);

    // Reporting does not clear the ride mark, so a second kill is reported again and the count
    // goes from 1 to 2.
    startProcess(list);  // killed again with the ride flag still set
    EXPECT_EQ(count(kNotifyAnalyticLowMemoryCrashWithSessionRunning), 2u);
    // Marks the run as ended. The ride mark is still set at the next start, yet nothing is
    // reported and the count stays at 2.
    nc.post(platform::kApplicationWillTerminate);  // this run ends normally

    startProcess(list);
    EXPECT_EQ(count(kNotifyAnalyticLowMemoryCrashWithSessionRunning), 2u);
    nc.post(kNotifySessionReset);
    // The default of true makes a missing key fail this check: the mark must really be stored as
    // false.
    EXPECT_FALSE(platform::PropertyList::readFile(path).value()["sessionIsRunning"].toBool(true));
}

TEST_F(ServiceModulesTest, AppAnalyticsPassesATerminationOnAfterMarkingTheRunEnded) {
    startProcess({KVAppAnalyticsModule::moduleClass()});
    auto module = KVAppAnalyticsModule::sharedKVAppAnalyticsModule();
    ASSERT_NE(module, nullptr);
    // The module has put its own terminate handler in place and kept the one before it, to which
    // it hands over.
    EXPECT_NE(std::get_terminate(), module->prevExceptionHandler());
    // The statement runs in a child process, so this one lives on; the empty pattern accepts
    // whatever the child prints. What the child changed in memory is lost, and only its file can
    // be checked afterwards.
    EXPECT_DEATH(
        {
            std::terminate();
        },
        "");
    // The child marked its run as ended before it passed the termination on.
    // (Its file is the same as ours: the child wrote it.)
    EXPECT_FALSE(platform::PropertyList::readFile(module->persistedDictionaryPath()).value()["appIsRunning"].toBool(true));
}

}  // namespace
