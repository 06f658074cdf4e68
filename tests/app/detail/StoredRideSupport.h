#pragma once
// A ride stored as a rider's phone would leave it: 1.5 km due north in 5 minutes, 60 positions
// 25 m and 5 s apart with a little climb, in the test database. Shared by the detail tests.
#include <memory>
#include <vector>

#include "app/database/DBTestSupport.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"

namespace testsupport {

// The ride's 60 positions, from its start at 1'600'000'000'000 ms.
inline std::vector<std::shared_ptr<KVLocation>> positionsNorth() {
    std::vector<std::shared_ptr<KVLocation>> points;
    for (int i = 0; i < 60; ++i) {
        auto p = std::make_shared<KVLocation>();
        p->setLatitude(48.0f + 0.0002f * i);
        p->setLongitude(14.0f);
        p->setAltitude(300.0f + (i % 20));
        p->setSpeedInMeterPerSecond(5);
        p->setDistanceInMeter(25.0f * i);
        p->setSessionDurationInMilliseconds(5000 * i);
        p->setUnixTimeStampInMilliseconds(1'600'000'000'000 + 5000 * i);
        points.push_back(p);
    }
    return points;
}

inline std::shared_ptr<KVSession> storeRideNorth(ThreadsafeDBModule& db, bool heart = false, bool cadence = false) {
    auto s = std::make_shared<KVSession>();
    s->setSportType(3);
    s->setStartUnixTimeStampInMilliseconds(1'600'000'000'000);
    s->setDistanceInMeter(1500);
    s->setDurationInMilliseconds(300'000);
    db.saveNewSessionForUserID(s, db.createUserLocal(true));
    db.storeGPSPositions(positionsNorth(), s->lokalSessionID());
    KVSessionHasData has;
    has.location = true;
    has.heartrate = heart;
    has.cadence = cadence;
    s->setHasDataValues(has);
    return s;
}

}  // namespace testsupport
