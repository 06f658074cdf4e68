/*
 * Checks that an Observable calls its observers only when a set changes the value, and that a
 * Subscription can end in the middle of a change or after the Observable itself has been
 * destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Observable.h"

using namespace platform;

TEST(Observable, TellsChangesOnlyWithOldAndNewValues) {
    Observable<float> volume{0.5f};
    std::vector<std::pair<float, float>> seen;
    Subscription s = volume.observe([&](const float& now, const float& before) { seen.emplace_back(now, before); });
    // Equal to the current value, so nothing is recorded. The next two sets give {0.8, 0.5} and
    // {0.2, 0.8}, new value first.
    volume.set(0.5f);
    volume.set(0.8f);
    volume.set(0.2f);
    EXPECT_EQ(seen, (std::vector<std::pair<float, float>>{{0.8f, 0.5f}, {0.2f, 0.8f}}));
    EXPECT_FLOAT_EQ(volume.get(), 0.2f);
}

TEST(Observable, SubscriptionsEndSafelyEvenDuringAChangeOrAfterTheValueIsGone) {
    std::vector<std::string> log;
    Subscription second;
    auto flag = std::make_unique<Observable<bool>>(false);
    Subscription first = flag->observe([&](const bool&, const bool&) {
        log.push_back("first");
        second.reset();
    });
    second = flag->observe([&](const bool&, const bool&) { log.push_back("second"); });
    flag->set(true);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_EQ(flag->observerCount(), 1u);
    flag.reset();   // the value goes first
    first.reset();  // and its subscription still ends without harm
    EXPECT_FALSE(first.active());
}
