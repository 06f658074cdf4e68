// The ride tab's position-fix indicator fed by the position pipeline from a receiver (a replay
// on the virtual clock): it shows the fix before the ride and during it, and turns red once
// no position has come for longer than the ride would take one (the receiver gone).
#include "RideTabTestSupport.h"

#include <algorithm>

#include "app/elements/GPSSignalView.h"
#include "app/ride/KVHeaderBarView.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "platform/location/ReplayLocationSource.h"
#include "platform/location/Track.h"
#include "support/WindowTouches.h"

using namespace ridetab;

namespace {

class FixIndicator : public RideTabTest {
protected:
    void SetUp() override {
        RideTabTest::SetUp();
        if (HasFatalFailure()) return;
        // Ten minutes due north at 5 m/s, one fix a second, from the loop's start on.
        platform::Track track;
        for (int i = 0; i < 600; ++i) {
            platform::TrackPoint p;
            p.latitude = 48.0 + i * 5.0 / 111'195.0;
            p.longitude = 11.0;
            p.elevation = 500;
            p.time = kStartMs / 1000.0 + i;
            track.points.push_back(p);
        }
        replay = platform::ReplayLocationSource::make(track);
        replay->installAsFactory();
        settings->setVfbSayGPSValid(true);
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage,
            {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), GPSModule::moduleClass(), SessionModule::moduleClass()});
        sessions = SessionModule::sharedSessionModule();
        ASSERT_TRUE(sessions);
    }
    void TearDown() override {
        if (replay) replay->stop();
        platform::LocationManager::setFactory({});
        RideTabTest::TearDown();
        replay.reset();
    }
    std::string shown() const { return tab->headerBar()->gpsView()->gpsImageView()->image().name(); }

    std::shared_ptr<platform::ReplayLocationSource> replay;
};

}  // namespace

TEST_F(FixIndicator, ShowsTheFixBeforeAndDuringTheRideAndNoFixOnceTheReceiverIsGone) {
    showRoot();
    replay->start();
    settle(5);
    EXPECT_EQ(shown(), "gps_green.png") << "before the ride: every fix is turned down, and still says where we are";

    touches::tapView(*window, tab->startButton());
    settle(60);
    ASSERT_TRUE(recording());
    EXPECT_GT(sessions->curSession()->distanceInMeter(), 250);
    EXPECT_EQ(shown(), "gps_green.png");

    replay->stop();  // the receiver gone; the ride goes on
    settle(9);
    EXPECT_EQ(shown(), "gps_green.png");
    settle(3);
    EXPECT_EQ(shown(), "gps_red.png");
    auto said = [this](const char* word) { return std::count(spoken.begin(), spoken.end(), word); };
    EXPECT_EQ(said("gpsOK"), 1);
    EXPECT_EQ(said("gpsLost"), 0);
    settle(30);  // gpsLostTimeout after the indicator turned red
    EXPECT_EQ(said("gpsLost"), 1);
    EXPECT_TRUE(recording());
}
