// Rows of the rider's writes: rides.
#include <gtest/gtest.h>

#include <algorithm>

#include "RiderWrites.h"
#include "app/database/DBModule.h"
#include "app/history/HistoryViewSessionController.h"
#include "app/ride/SwitchViewController.h"
#include "framework/records/KVSession.h"
#include "support/WindowTouches.h"

namespace riderwrites {

namespace {

// A closed ride of the local user, stored.
std::int32_t storeARide(RiderWrites& f) {
    f.rideTab();
    auto db = f.db();
    auto ride = std::make_shared<KVSession>();
    ride->setStartUnixTimeStampInMilliseconds(1'700'000'000'000);
    ride->setDistanceInMeter(12000);
    ride->setDurationInMilliseconds(1'800'000);
    db->saveNewSessionForUserID(ride, db->getStdUserId());
    ride->setActive(false);
    db->updateSession(ride);
    db->flushPendingWrites();
    return ride->lokalSessionID();
}

}  // namespace

std::vector<Case> rideCases() {
    return {
        {"DeleteARideInTheHistory", [](RiderWrites& f) { storeARide(f); },
         [](RiderWrites& f, Disk disk) {
             f.rideTab();
             f.openTab(1);
             auto history = f.root()->historyViewController();
             ASSERT_EQ(history->sessionIds().size(), 1u);
             const std::int32_t ride = history->sessionIds().front();
             touches::swipeRow(*history->tableView(), {0, 1});
             touches::tapDeleteButton(*history->tableView(), {0, 1});
             RiderWrites::settle();
             const bool gone = f.db()->getSessionInfo(ride)->lokalSessionID() == -1;
             if (gone) {
                 EXPECT_TRUE(history->sessionIds().empty());
             } else {
                 EXPECT_TRUE(RiderWrites::told(disk)) << ::testing::PrintToString(RiderWrites::alertTexts());
                 EXPECT_EQ(history->sessionIds(), std::vector<std::int32_t>{ride});
             }
         }},
    };
}

}  // namespace riderwrites
