/*
 * Registers handlers on a NotificationCenter, posts to them, and compares what the handlers wrote
 * into vectors or counters with the exact sequence expected. A registration lasts as long as the
 * ObserverToken or ObserverBag that holds it, so tokens sit in locals even where nothing reads
 * them again. Payload lifetime is checked through shared_ptr use counts, and handler lifetime
 * through a weak_ptr to something the handler captured. The last tests bring in other threads and
 * the main loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

using namespace platform;

namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
    // The main loop is reached through a static call and so outlives a test, while center and log
    // are new with each fixture object. The reset gives each test a loop to itself.
    void SetUp() override { MainLoop::main().reset(); }
    NotificationCenter center;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(NotificationCenterTest, DeliversInRegistrationOrderWithPayload) {
    auto ride = std::make_shared<int>(17);
    std::vector<ObserverToken> tokens;
    // The handlers capture who by value because the loop variable is gone when the post runs them;
    // log can be taken by reference since the fixture outlives the tokens.
    for (std::string who : {"a", "b", "c"})
        tokens.push_back(center.addObserver("KVSessionStarted", nullptr, [&, who](const Notification& n) {
            log.push_back(who + ":" + std::to_string(*n.userObjectAs<int>()));
        }));
    tokens.push_back(center.addObserver("KVSessionStopped", nullptr, [&](const Notification&) { log.push_back("stop"); }));

    center.postWithUserObject("KVSessionStarted", this, Value::object(ride));
    center.post("KVSessionStopped");
    EXPECT_EQ(log, (std::vector<std::string>{"a:17", "b:17", "c:17", "stop"}));
}

TEST_F(NotificationCenterTest, PostNamedCarriesItsPayloadAsTheUserObjectAndLetsItGo) {
    // The value 17 makes the handler below post again and 4 does not, so the nesting stops after
    // one level.
    auto ride = std::make_shared<int>(17);
    auto other = std::make_shared<int>(4);
    int sender = 0;
    std::vector<std::string> seen;
    // For the first post the handler writes "17@", then the nested post writes "4" (no "@", its
    // sender is null) and "after:4 1". Back in the outer call, "after:17 1" shows that n still
    // holds its own payload. The trailing 1 is the size of userInfo, whose single entry is the
    // user object.
    auto t = center.addObserver("Data", nullptr, [&](const Notification& n) {
        const bool fromHere = n.sender == &sender;
        if (!n.userInfo.isNull()) {
            seen.push_back(std::to_string(*n.userObjectAs<int>()) + (fromHere ? "@" : ""));
            // A nested post of the same name gets a notification of its own.
            if (*n.userObjectAs<int>() == 17) center.postNamed("Data", nullptr, Value::object(other));
            seen.push_back("after:" + std::to_string(*n.userObjectAs<int>()) + " " + std::to_string(n.userInfo.size()));
        } else {
            seen.push_back(std::string("none") + (fromHere ? "@" : ""));
        }
    });
    // Bound to &sender and registered second, so it runs once the first handler has returned,
    // nested post included. Neither the nested post nor the one with a null sender reaches it.
    auto mine = center.addObserver("Data", &sender, [&](const Notification&) { seen.push_back("mine"); });

    center.postNamed("Data", &sender, Value::object(ride));
    // A null Value leaves userInfo itself null instead of making a dictionary with a null entry,
    // hence "none" in the log.
    center.postNamed("Data", nullptr, Value());
    center.postNamed("Unobserved", nullptr, Value::object(ride));
    EXPECT_EQ(seen, (std::vector<std::string>{"17@", "4", "after:4 1", "after:17 1", "mine", "none"}));
    // As posted by post(): the same user info, the same observers.
    seen.clear();
    // The Notification is a temporary, so its reference to ride ends with this statement and the
    // use count below can be back at 1.
    center.post(Notification{"Data", &sender, Dictionary{{"userObject", Value::object(ride)}}});
    EXPECT_EQ(seen, (std::vector<std::string>{"17@", "4", "after:4 1", "after:17 1", "mine"}));
    // Nothing keeps the payloads once the posts are done.
    EXPECT_EQ(ride.use_count(), 1);
    EXPECT_EQ(other.use_count(), 1);
}

// Posts of one name come from one constant text: each must still reach exactly the observers
// registered at that moment, whatever the posts before it found.
TEST_F(NotificationCenterTest, RepeatedPostsOfANameHearTheObserversOfTheirMoment) {
    static constexpr char kData[] = "Data";
    auto post = [&](int value) { center.postNamed(kData, nullptr, Value(value)); };
    auto observer = [&](std::string who) {
        return center.addObserver(kData, nullptr, [&, who](const Notification& n) {
            log.push_back(who + std::to_string(n.userObject().toInt()));
        });
    };
    // A lookup that found no observers must not be remembered past the next registration, or
    // post(1) would miss "a".
    post(0);  // nobody yet
    auto a = observer("a");
    post(1);
    {
        auto b = observer("b");
        post(2);
    }
    post(3);
    // With "a" gone and "b" already out of scope, post(4) leaves no entry; the log goes from "a3"
    // straight to "c5".
    a.reset();
    post(4);
    auto c = observer("c");
    post(5);
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "b2", "a3", "c5"}));

    // A text at an address another name was posted from is a name of its own.
    log.clear();
    auto d = center.addObserver("Atad", nullptr, [&](const Notification&) { log.push_back("Atad"); });
    std::string buffer = "Data";
    // The observer "c" is still registered for "Data" and logs "c6". The next post reads "Atad"
    // from the same address, so matching names by address alone would log "c7" in place of "Atad".
    center.postNamed(buffer, nullptr, Value(6));
    buffer.assign("Atad");  // same length: the same buffer
    center.postNamed(buffer, nullptr, Value(7));
    center.postNamed("Nobody", nullptr, Value(8));
    EXPECT_EQ(log, (std::vector<std::string>{"c6", "Atad"}));
}

// A notification an observer keeps outlives the post: it carries its own payload.
TEST_F(NotificationCenterTest, AKeptCopyOfAPostedNotificationKeepsItsPayload) {
    auto ride = std::make_shared<int>(17);
    std::vector<Notification> kept;
    auto t = center.addObserver("Data", nullptr, [&](const Notification& n) {
        kept.push_back(n);
        // Assigning to an existing notification takes a different path from the copy construction
        // in push_back, so both are covered.
        Notification assigned;
        assigned = n;
        EXPECT_TRUE(assigned.userObject() == n.userObject());
        EXPECT_TRUE(n.userInfo["userObject"] == n.userObject());
    });
    center.postNamed("Data", nullptr, Value::object(ride));
    center.postNamed("Data", nullptr, Value(5));
    ASSERT_EQ(kept.size(), 2u);
    // Compares shared pointers, so the kept copy must refer to the same int and not merely to an
    // equal one.
    EXPECT_EQ(kept[0].userObjectAs<int>(), ride);
    EXPECT_EQ(kept[1].userObject().toInt(), 5);
    kept.clear();
    EXPECT_EQ(ride.use_count(), 1);
}

// Posts made from observers, deeper than the notifications kept for reuse, with and without
// payloads: each observer sees its own post whole until it returns, and once the posts are
// done (or an observer threw) nothing holds a payload.
TEST_F(NotificationCenterTest, NestedPostsEachKeepTheirOwnNotification) {
    auto ride = std::make_shared<int>(17);
    auto text = [](const Notification& n) {
        return n.name + "=" + (n.userInfo.isNull() ? std::string("none") : std::to_string(n.userObject().toInt()));
    };
    std::vector<std::string> seen;
    // Counts calls and is never decremented, so the nested handlers get the numbers 0 to 7 in
    // mine. Its address also serves as the sender of the "Side" posts.
    int depth = 0;
    auto down = center.addObserver("Down", nullptr, [&](const Notification& n) {
        const int mine = depth++;
        const std::string before = text(n);
        if (mine < 7) {
            // Even levels post no payload and odd ones post their number plus one: level 0 posts
            // null, so level 1 sees "none", and level 1 posts 2, so level 2 sees 2. Neighbouring
            // levels therefore differ, and a notification shared between them would show.
            center.postNamed("Down", nullptr, mine % 2 ? Value(mine + 1) : Value());
            center.postNamed("Side", &depth, Value::object(ride));
        }
        // Recorded after the nested posts have returned, so the deepest level comes first. The two
        // texts are the notification before and after the nesting and must agree.
        seen.push_back(std::to_string(mine) + " " + before + " " + text(n));
    });
    int sides = 0;
    auto side = center.addObserver("Side", nullptr, [&](const Notification& n) {
        EXPECT_EQ(n.userObjectAs<int>(), ride);
        EXPECT_EQ(n.sender, &depth);
        ++sides;
    });
    center.postNamed("Down", nullptr, Value(0));
    EXPECT_EQ(seen, (std::vector<std::string>{"7 Down=none Down=none", "6 Down=6 Down=6", "5 Down=none Down=none",
                                              "4 Down=4 Down=4", "3 Down=none Down=none", "2 Down=2 Down=2",
                                              "1 Down=none Down=none", "0 Down=0 Down=0"}));
    // Levels 0 to 6 each post "Side" once; level 7 stops the recursion and posts nothing.
    EXPECT_EQ(sides, 7);
    EXPECT_EQ(ride.use_count(), 1);

    auto thrower = center.addObserver("Throw", nullptr, [](const Notification&) { throw std::runtime_error("no"); });
    EXPECT_THROW(center.postNamed("Throw", nullptr, Value::object(ride)), std::runtime_error);
    EXPECT_EQ(ride.use_count(), 1);
    seen.clear();
    // Starting at 7 makes the handler skip its nested posts, so one entry is expected. It shows
    // that a post following the exception still carries its own payload, 8.
    depth = 7;
    center.postNamed("Down", nullptr, Value(8));
    EXPECT_EQ(seen, (std::vector<std::string>{"7 Down=8 Down=8"}));
}

TEST_F(NotificationCenterTest, SenderFilter) {
    int mine = 0, any = 0;
    int senderA = 0, senderB = 0;
    // Of the three posts below only the one from senderA matches this filter, while a null filter
    // hears all three, including the one without a sender.
    auto t1 = center.addObserver("N", &senderA, [&](const Notification&) { ++mine; });
    auto t2 = center.addObserver("N", nullptr, [&](const Notification&) { ++any; });
    center.post("N", &senderA);
    center.post("N", &senderB);
    center.post("N");
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(any, 3);
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    ObserverToken second;
    // The handler holds second by reference, so it sees the token assigned after this
    // registration. On the second post that token is already empty and resetting it again does
    // nothing.
    auto first = center.addObserver("N", nullptr, [&](const Notification&) {
        log.push_back("first");
        second.reset();
    });
    second = center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("second"); });
    center.post("N");
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "first"}));
    EXPECT_EQ(center.observerCount("N"), 1u);
}

TEST_F(NotificationCenterTest, ObserverRemovingItselfAndAddingAnotherDuringDelivery) {
    ObserverToken self, added;
    self = center.addObserver("N", nullptr, [&](const Notification&) {
        log.push_back("self");
        // The statement after this one still uses the handler's captures, so the handler object
        // has to stay alive until it returns, although its registration has ended.
        self.reset();  // destroys this very handler's registration while it runs
        added = center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("added"); });
    });
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"self"}));  // the new observer waits for the next one
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"self", "added"}));
}

TEST_F(NotificationCenterTest, TokensRemoveObserversWhenTheyGo) {
    int calls = 0;
    {
        auto t = center.addObserver("N", nullptr, [&](const Notification&) { ++calls; });
        // The move hands over the registration and leaves t inactive, so the observer is removed
        // once, when moved goes out of scope.
        ObserverToken moved = std::move(t);
        EXPECT_FALSE(t.active());
        center.post("N");
    }
    center.post("N");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount("N"), 0u);

    ObserverBag bag;
    center.observe(bag, "N", nullptr, [&](const Notification&) { ++calls; });
    center.observe(bag, "M", nullptr, [&](const Notification&) { ++calls; });
    center.post("N");
    // Clearing the bag ends both registrations. Only the "N" post before it counts, which takes
    // calls from 1 to 2.
    bag.clear();
    center.post("N");
    center.post("M");
    EXPECT_EQ(calls, 2);
}

// The main loop's thread finds a name's observers without the lock: what it holds must follow
// every change, wherever made, and never keep a removed observer's handler (with what it
// captured) alive.
TEST_F(NotificationCenterTest, MainThreadPostsFollowEveryChangeAndHoldNoRemovedHandler) {
    static constexpr const char* kName = "Tick";
    int calls = 0;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    auto token = center.addObserver(kName, nullptr, [&calls, captured](const Notification&) { ++calls; });
    // Leaves the handler's copy as the only owner, so watch expires exactly when the handler is
    // destroyed.
    captured.reset();
    center.postNamed(kName, nullptr, Value(1));
    token.reset();
    EXPECT_TRUE(watch.expired()) << "removed on this thread: let go at once";
    center.postNamed(kName, nullptr, Value(2));
    EXPECT_EQ(calls, 1);

    captured = std::make_shared<int>(0);
    watch = captured;
    token = center.addObserver(kName, nullptr, [&calls, captured](const Notification&) { ++calls; });
    captured.reset();
    center.postNamed(kName, nullptr, Value(3));
    // The join completes the removal before the next post. Whether the handler is gone is checked
    // only after that post, unlike the removal on this thread above.
    std::thread([&] { token.reset(); }).join();
    center.postNamed(kName, nullptr, Value(4));
    EXPECT_EQ(calls, 2) << "removed on another thread: not called by the next post";
    EXPECT_TRUE(watch.expired()) << "and let go by then";

    // Removed and replaced from inside its own delivery, with a nested post of the same name.
    ObserverToken a, b;
    std::vector<long> seen;
    // Value 5 is recorded, then "a" gives way to "b" and the nested 6 reaches only "b" as 106. The
    // outer delivery of 5 does not go on to "b", so there is no 105.
    a = center.addObserver(kName, nullptr, [&](const Notification& n) {
        seen.push_back(n.userObject().toInt());
        if (n.userObject().toInt() != 5) return;
        a.reset();
        b = center.addObserver(kName, nullptr, [&](const Notification& m) { seen.push_back(100 + m.userObject().toInt()); });
        center.postNamed(kName, nullptr, Value(6));
    });
    center.postNamed(kName, nullptr, Value(5));
    center.postNamed(kName, nullptr, Value(7));
    EXPECT_EQ(seen, (std::vector<long>{5, 106, 107}));
}

TEST_F(NotificationCenterTest, PostOnMainThreadRunsInPlaceOnMainAndQueuedFromOthers) {
    std::thread::id deliveredOn;
    auto t = center.addObserver("N", nullptr, [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        log.push_back(n.userInfo["k"].toString());
    });
    center.postOnMainThread("N", nullptr, Dictionary{{"k", "inline"}}, false);
    EXPECT_EQ(log, (std::vector<std::string>{"inline"}));

    // The last argument, false, lets the worker return without waiting for delivery, so the join
    // cannot block on the loop.
    std::thread worker([&] { center.postOnMainThread("N", nullptr, Dictionary{{"k", "queued"}}, false); });
    worker.join();
    EXPECT_EQ(log.size(), 1u);  // not yet: waits for the main loop
    MainLoop::main().runUntilIdle();
    EXPECT_EQ(log.back(), "queued");
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        center.postOnMainThread("N", nullptr, Dictionary{{"k", "waited"}}, true);
        returned = true;
    });
    // The waiter blocks until its notification is delivered, and only this thread runs the loop.
    // Joining before running it would deadlock.
    ASSERT_TRUE(MainLoop::main().runUntil([&] { return returned.load(); }, 5.0));
    waiter.join();
    EXPECT_EQ(log.back(), "waited");
}

TEST_F(NotificationCenterTest, ConcurrentRegistrationAndPosting) {
    std::atomic<int> calls{0};
    auto keep = center.addObserver("N", nullptr, [&](const Notification&) { ++calls; });
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 500; ++k) {
                // This token ends with each pass, so the list of observers keeps changing while
                // the other threads post. Only keep counts calls: 4 threads times 500 posts give
                // 2000.
                auto t = center.addObserver("N", nullptr, [](const Notification&) {});
                center.post("N");
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 2000);
    EXPECT_EQ(center.observerCount("N"), 1u);
}
