#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/location/ReceiverClock.h"

namespace {

using platform::ReceiverClock;

constexpr double kWeek = 7 * 24 * 3600;
constexpr double kUndated = -1;

struct Fix {
    double receiver;  // the receiver's time of the fix
    double arrival;   // when it came, on the program's clock
    double stamp;     // what the program takes it for
};

// Each case from the first fix of a connection on.
TEST(ReceiverClock, FollowsTheReceiversJumpsButNotALateReport) {
    const struct {
        const char* what;
        std::vector<Fix> fixes;
    } cases[] = {
        {"the receiver's spacing, whatever the way here takes",
         {{100, 1000.3, 1000.3}, {101, 1001.1, 1001.3}, {102, 1002.6, 1002.3}, {103, 1003.0, 1003.3}}},
        {"dates 1024 weeks old, then the right ones",
         {{100, 1000, 1000}, {101, 1001, 1001}, {102 + 1024 * kWeek, 1002, 1002}, {103 + 1024 * kWeek, 1003, 1003}}},
        {"a step of 18 s ahead", {{100, 1000, 1000}, {101, 1001, 1001}, {120, 1002, 1002}, {121, 1003, 1003}}},
        // The first fix behind keeps its own time (an age gate refuses it); the second on the
        // same line moves the line.
        {"a step of 18 s back",
         {{100, 1000, 1000}, {101, 1001, 1001}, {102, 1002, 1002}, {85, 1003, 985}, {86, 1004, 1004}, {87, 1005, 1005}}},
        {"a log that starts over from its beginning, 32 minutes back",
         {{1920, 1000, 1000}, {1921, 1001, 1001}, {0, 1002, -920}, {1, 1003, 1003}, {2, 1004, 1004}}},
        {"a late report", {{100, 1000, 1000}, {101, 1001, 1001}, {40, 1001.5, 940}, {102, 1002, 1002}, {103, 1003, 1003}}},
        {"a burst of late reports, one after the other at once",
         {{100, 1000, 1000}, {101, 1001, 1001}, {40, 1001.5, 940}, {41, 1001.5, 941}, {42, 1001.5, 942}, {102, 1002, 1002}}},
        {"late reports ever older", {{100, 1000, 1000}, {40, 1001, 940}, {30, 1002, 930}, {102, 1002, 1002}}},
        {"a delay within the lag stays on the line", {{100, 1000, 1000}, {101, 1003.9, 1001}, {102, 1004, 1002}}},
        {"undated fixes come as they come", {{100, 1000, 1000}, {kUndated, 1001.5, 1001.5}, {NAN, 1001.7, 1001.7}, {102, 1002, 1002}}},
        // A receiver time that stands while fixes keep coming: the first repeat keeps its own
        // time, the next moves the line, each later one is stamped when it came; the clock going
        // on from there stays on that line.
        {"a clock that stops, then goes on",
         {{100, 1000, 1000}, {101, 1001, 1001}, {101, 1002, 1001}, {101, 1003, 1003}, {101, 1004, 1004}, {101, 1005, 1005},
          {102, 1006, 1006}, {103, 1007, 1007}}},
        {"a clock that stops at its first fix",
         {{100, 1000, 1000}, {100, 1001, 1000}, {100, 1002, 1002}, {100, 1003.5, 1003.5}}},
        {"a fix reported twice at once keeps one time", {{100, 1000, 1000}, {100, 1000.01, 1000}, {101, 1001, 1001}}},
        {"a fast receiver's fixes within a second of its time keep that time",
         {{100, 1000, 1000}, {100, 1000.2, 1000}, {100, 1000.4, 1000}, {100, 1000.6, 1000}, {100, 1000.8, 1000}, {101, 1001, 1001}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReceiverClock clock;
        for (std::size_t i = 0; i < c.fixes.size(); ++i) {
            const Fix& f = c.fixes[i];
            EXPECT_NEAR(clock.stamp(f.receiver, f.arrival), f.stamp, 1e-6) << "fix " << i;
        }
    }
}

TEST(ReceiverClock, ANewConnectionStartsTheLineAgain) {
    ReceiverClock clock;
    EXPECT_EQ(clock.stamp(100, 1000), 1000);
    EXPECT_EQ(clock.stamp(101, 1001), 1001);
    clock.restart();
    EXPECT_EQ(clock.stamp(50, 1010), 1010);  // a gpsd with another receiver, 60 s behind
    EXPECT_EQ(clock.stamp(51, 1011), 1011);
}

// A receiver's clock that runs at another pace than the program's (a log played fast or slow):
// every fix is stamped within the bounds of its arrival, in order, and most on the line.
TEST(ReceiverClock, AClockAtAnotherPaceIsFollowed) {
    for (double pace : {3.0, 50.0, 0.5, 0.9}) {
        SCOPED_TRACE(pace);
        ReceiverClock clock;
        double last = -INFINITY;
        int off = 0;
        for (int i = 0; i < 600; ++i) {
            const double arrival = 1000 + i / pace;
            const double stamp = clock.stamp(100 + i, arrival);
            EXPECT_LE(stamp, arrival + ReceiverClock::kLead) << i;
            if (stamp < arrival - ReceiverClock::kLag) {
                ++off;  // the one fix behind before the line follows
                EXPECT_GE(stamp, arrival - ReceiverClock::kLag - 1 / pace - 1e-9) << i;
                continue;
            }
            EXPECT_GE(stamp, last) << i;
            last = stamp;
        }
        EXPECT_LE(off, pace < 1 ? 600 / 3 : 0);
    }
}

}  // namespace
