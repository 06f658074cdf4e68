// The empty storage answers every question with its empty value and keeps nothing.
#include <gtest/gtest.h>

#include "framework/core/KVStorageAdapter.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"

namespace {

// Hands rides, a position and several ids to a plain KVStorageAdapter and checks that it answers
// with -1, false, nullptr, an empty optional or an empty container. The three writing calls come
// first on purpose: answers asked for before them would not show that the writes left nothing
// behind.
TEST(StorageAdapterTest, AnswersTheEmptyValueOfEachResult) {
    KVStorageAdapter storage;
    auto ride = std::make_shared<KVSession>();
    auto user = std::make_shared<KVUser>();

    storage.saveNewSessionForUserID(ride, 1);
    storage.storeGPSPosition(std::make_shared<KVLocation>(), ride->lokalSessionID());
    storage.updateSession(ride);

    EXPECT_EQ(storage.getActiveSessionId(), -1);  // no ride left open
    EXPECT_EQ(storage.getNotAccomplishedTrainingDayCountForTrainingPlanReferenceId(7), -1);
    EXPECT_FALSE(storage.sessionHasData(ride).has_value());
    EXPECT_TRUE(storage.getFullSessionData(1).empty());
    EXPECT_TRUE(storage.getSessionIDsFromUser(1).empty());
    EXPECT_EQ(storage.getSessionInfo(1), nullptr);
    EXPECT_FALSE(storage.deleteSession(-1));
    EXPECT_FALSE(storage.updateGlobalSessionID(-1, 5));
    EXPECT_FALSE(storage.updateSessionWithWorkoutAndSportType(-1, -1, 3));
    EXPECT_FALSE(storage.insertHeartrate(nullptr));
    EXPECT_TRUE(storage.allVoices().empty());
    EXPECT_EQ(storage.routeForGlobalRouteId("r"), nullptr);
    EXPECT_FALSE(storage.binaryGPSTraceDataForRoute(nullptr).has_value());
    // The call gets three lists besides its return value, so all four results have to be empty
    // afterwards.
    KVRouteList bookmarked, owned, used;
    EXPECT_TRUE(storage.loadBookmarkedRoutesOwnedRoutesUsedRoutesForUser(bookmarked, owned, used, user).empty());
    EXPECT_TRUE(bookmarked.empty() && owned.empty() && used.empty());
    // The id is read again after the save and the update, since a ride that had really been stored
    // would have received one.
    EXPECT_EQ(ride->lokalSessionID(), -1);  // nothing was stored
}

}  // namespace
