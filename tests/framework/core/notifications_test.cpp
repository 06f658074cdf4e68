// Notification names, posting helpers and the ride-aware base.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/KVNotifications.h"
#include "framework/core/KVSessionAwareObject.h"
#include "framework/records/KVSessionPause.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

using platform::NotificationCenter;

class NotificationsTest : public testsupport::FrameworkTest {};

TEST_F(NotificationsTest, EachNameIsItsOwnTextExceptTheSensorDialogPair) {
    // Both halves are std::string, so the comparison is by characters and not by the address of a
    // constant. In the last two rows the text lacks the "Notify" of the constant's name, so an
    // observer registered with the constant's name spelled out as text would miss those posts.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {kNotifySessionWillStart, "kNotifySessionWillStart"},
        {kNotifySessionDidStart, "kNotifySessionDidStart"},
        {kNotifySessionDurationUpdate, "kNotifySessionDurationUpdate"},
        {kNotifySessionPaused, "kNotifySessionPaused"},
        {kNotifySessionPausedUI, "kNotifySessionPausedUI"},
        {kNotifySessionResumed, "kNotifySessionResumed"},
        {kNotifySessionWillStop, "kNotifySessionWillStop"},
        {kNotifySessionDidStop, "kNotifySessionDidStop"},
        {kNotifySessionReset, "kNotifySessionReset"},
        {kNotifyGpsDataValid, "kNotifyGpsDataValid"},
        {kNotifyRESTRequestFailedWithObject, "kNotifyRESTRequestFailedWithObject"},
        {kAppSettingChanged, "kAppSettingChanged"},
        {kNotifyDisableShowSensorDialog, "kDisableShowSensorDialog"},
        {kNotifyEnableShowSensorDialog, "kEnableShowSensorDialog"},
    };
    for (const auto& [constant, text] : cases) EXPECT_EQ(constant, text);
}

TEST_F(NotificationsTest, PayloadTravelsUnderUserObjectAndIsAbsentWithoutOne) {
    // Holds copies, so the notifications can be examined after the posts have returned.
    std::vector<platform::Notification> seen;
    // The null sender means no filtering: the observer receives both the post from &sender and the
    // one without a sender.
    auto token = NotificationCenter::defaultCenter().addObserver(
        kNotifySessionPaused, nullptr, [&](const platform::Notification& n) { seen.push_back(n); });
    // Only the address matters, as the identity of the sender; the value is never read.
    int sender = 0;
    auto pause = std::make_shared<KVSessionPause>(KVSessionPause::kTriggerUser);

    postNotificationNameObjectUserObject(kNotifySessionPaused, &sender, platform::Value::object(pause));
    postNotificationNameObjectUserObject(kNotifySessionPaused, nullptr);

    // Has to stop the test on failure, because the lines below index both elements.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].sender, &sender);
    // Pointer equality: the observer gets the very object that was posted, not a copy.
    EXPECT_EQ(seen[0].userObjectAs<KVSessionPause>(), pause);
    EXPECT_EQ(seen[0].userObjectAs<KVSessionPause>()->pauseTrigger(), 1);
    EXPECT_TRUE(seen[1].userInfo.isNull());  // no user info at all
    // userObject() may be called even when there is no user info; it then answers null, so
    // observers need not check userInfo first.
    EXPECT_TRUE(seen[1].userObject().isNull());
}

TEST_F(NotificationsTest, PostOnMainThreadFromBackgroundReturnsAfterObserversRan) {
    // The flags are atomic because the observer runs on the main thread while the worker reads and
    // writes them from its own.
    std::atomic<bool> observed{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> observedBeforeReturn{false};
    auto token = NotificationCenter::defaultCenter().addObserver(kNotifyAppStarted, nullptr,
                                                                 [&](const platform::Notification&) {
                                                                     EXPECT_TRUE(platform::MainLoop::main().isMainThread());
                                                                     // The pause makes a premature return visible: if the
                                                                     // post did not wait for its observers, the worker
                                                                     // would most likely read observed while it is still
                                                                     // false.
                                                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                                     observed = true;
                                                                 });
    std::thread worker([&] {
        postNotificationNameOnMainThread(kNotifyAppStarted);
        // Taken right after the post and before returned is set, so it captures what the worker
        // could see at the moment the call came back.
        observedBeforeReturn = observed.load();
        returned = true;
    });
    // The time limit ends the pumping if the post never comes back; a steady clock keeps it
    // independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
        // The main thread has to keep running its loop here, since the observer runs on it while
        // the worker waits. Going straight to join() would leave each thread waiting for the
        // other.
        platform::MainLoop::main().runUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_TRUE(observedBeforeReturn);
}

// Records the hooks it receives, with the flags as they stand inside each override.
class RideFollower : public KVSessionAwareObject {
public:
    std::vector<std::string> hooks;
    // Appends the flags as words after the hook's name, so one string holds both the call and the
    // state: a valid ride that is not running gives "paused valid".
    void note(const char* hook) {
        hooks.push_back(std::string(hook) + (isSessionValid() ? " valid" : "") + (isSessionRunning() ? " running" : ""));
    }
    // In this and the following overrides the base is called first and the note taken after it, so
    // the entry shows the flags as the base leaves them. Noting first would record the state
    // before the event.
    void sessionWillStart() override { KVSessionAwareObject::sessionWillStart(); note("willStart"); }
    void sessionDidStart() override { KVSessionAwareObject::sessionDidStart(); note("didStart"); }
    void sessionPaused() override { KVSessionAwareObject::sessionPaused(); note("paused"); }
    void sessionResumed() override { KVSessionAwareObject::sessionResumed(); note("resumed"); }
    void sessionWillStop() override { KVSessionAwareObject::sessionWillStop(); note("willStop"); }
    void sessionDidStop() override { KVSessionAwareObject::sessionDidStop(); note("didStop"); }
    void sessionWillResumeOld() override { KVSessionAwareObject::sessionWillResumeOld(); note("willResumeOld"); }
    void sessionDidResumeOld() override { KVSessionAwareObject::sessionDidResumeOld(); note("didResumeOld"); }
    void sessionReset() override { KVSessionAwareObject::sessionReset(); note("reset"); }
};

TEST_F(NotificationsTest, RideLifeCycleKeepsFlagsCurrentInDeliveryOrder) {
    RideFollower follower;
    EXPECT_FALSE(follower.sessionIsValid());
    EXPECT_FALSE(follower.sessionIsRunning());
    EXPECT_FALSE(follower.sessionCountdownIsRunning());

    // Nine posts lead to eight hooks: the duration update has no entry in the expected list. The
    // pause is posted twice to show that a repeat is passed on and not swallowed.
    for (const char* name : {kNotifySessionWillStart, kNotifySessionDidStart, kNotifySessionDurationUpdate,
                             kNotifySessionPaused, kNotifySessionPaused, kNotifySessionResumed, kNotifySessionWillStop,
                             kNotifySessionDidStop, kNotifySessionReset})
        postNotificationNameObjectUserObject(name, nullptr);

    // The ride counts as valid from willStart up to and including willStop, and is no longer so in
    // didStop. Running begins only with didStart, is off during a pause and still on in willStop,
    // so a follower can do its last work there with both flags set.
    EXPECT_EQ(follower.hooks,
              (std::vector<std::string>{"willStart valid", "didStart valid running", "paused valid", "paused valid",
                                        "resumed valid running", "willStop valid running", "didStop", "reset"}));
}

TEST_F(NotificationsTest, ReopenedRideIsValidAndRunningAndCountdownFollowsItsPair) {
    RideFollower follower;
    postNotificationNameObjectUserObject(kNotifySessionWillResumeOld, nullptr);
    // Unlike willStart, which already makes the ride valid, the announcement of a reopened ride
    // changes nothing yet; both flags turn on with the didResumeOld post.
    EXPECT_FALSE(follower.isSessionValid());
    postNotificationNameObjectUserObject(kNotifySessionDidResumeOld, nullptr);
    EXPECT_TRUE(follower.isSessionValid());
    EXPECT_TRUE(follower.isSessionRunning());

    postNotificationNameObjectUserObject(kNotifySessionCountdownDidStart, nullptr);
    EXPECT_TRUE(follower.sessionCountdownIsRunning());
    postNotificationNameObjectUserObject(kNotifySessionCountdownDidStop, nullptr);
    EXPECT_FALSE(follower.sessionCountdownIsRunning());
}

TEST_F(NotificationsTest, EveryRideAwareObjectIsCurrentWhenThePostReturns) {
    RideFollower first;
    // Starts false, so the test also fails if the later observer is never called.
    bool bothCurrentInLaterObserver = false;
    RideFollower second;
    // An observer registered after both sees both already updated.
    auto token = NotificationCenter::defaultCenter().addObserver(
        kNotifySessionWillStart, nullptr,
        [&](const platform::Notification&) { bothCurrentInLaterObserver = first.isSessionValid() && second.isSessionValid(); });
    // The observer has run by the time this returns, so the result can be checked on the next line
    // without running the loop.
    postNotificationNameObjectUserObject(kNotifySessionWillStart, nullptr);
    EXPECT_TRUE(bothCurrentInLaterObserver);
}

TEST_F(NotificationsTest, GoneObjectReceivesNothing) {
    auto& center = NotificationCenter::defaultCenter();
    // Compared as a difference, so the test does not depend on how many other observers of this
    // name exist.
    const auto before = center.observerCount(kNotifySessionDidStart);
    {
        // Constructing the follower adds exactly one observer for this name, and leaving the block
        // takes it away again; no explicit unregistering is needed.
        RideFollower follower;
        EXPECT_EQ(center.observerCount(kNotifySessionDidStart), before + 1);
    }
    EXPECT_EQ(center.observerCount(kNotifySessionDidStart), before);
    postNotificationNameObjectUserObject(kNotifySessionDidStart, nullptr);  // must not touch the dead object
}

}  // namespace
