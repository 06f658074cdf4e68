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
#include "support/WindowTouches.h"
#include "support/ride/NorthboundTrack.h"

using namespace ridetab;

namespace {

class FixIndicator : public RideTabTest {
protected:
    void SetUp() override {
        RideTabTest::SetUp();
        if (HasFatalFailure()) return;
        // Ten minutes at 5 m/s, one fix a second, from the loop's start on.
        replay = platform::ReplayLocationSource::make(ridetrack::northbound(600, 1, 5, kStartMs / 1000.0));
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
