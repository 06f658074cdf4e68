#include <gtest/gtest.h>

#include "app/ride/KVHeaderBarView.h"
#include "app/ride/KVRideTabLiveMap.h"
#include "app/routes/KVUMapOptionsViewController.h"
#include "RideTabTestSupport.h"
#include "platform/UserDefaults.h"

namespace ridetab {
namespace {

class RideTabMapOptions : public RideTabTest {
protected:
    void enlargeMap() {
        ASSERT_TRUE(tab->liveMap()->isGridOpen());
        tab->toggleDataGridButtonClicked();
        settle();
        ASSERT_TRUE(tab->liveMap()->isMapEnlarged());
        ASSERT_FALSE(tab->showOptionsButton()->isHidden());
    }
};

// The curl on the enlarged map opens the options with every source, no elevation switch and the
// distance-marker switch; it answers to the ride tab.
TEST_F(RideTabMapOptions, TheCurlOpensTheOptionsForTheLiveMap) {
    showRoot();
    enlargeMap();
    tab->showOptionsButton()->simulateTap();
    settle();
    auto* options = dynamic_cast<KVUMapOptionsViewController*>(tab->presentedViewController());
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->mapSourceTypes(), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(options->displayElevationGraphOption());
    EXPECT_TRUE(options->displayDistanceMarkerOption());
    EXPECT_EQ(options->delegate().get(), static_cast<KVUMapOptionsDelegate*>(tab.get()));
    EXPECT_EQ(options->routesSettings(), std::static_pointer_cast<KVURoutesSettingsProtocol>(settings));
}

// The distance-marker switch reaches the ride's trace on the live map.
TEST_F(RideTabMapOptions, TheDistanceMarkerOptionReachesTheRideTrace) {
    showRoot();
    startRideNow();
    auto trace = tab->liveMap()->sessionTrace();
    ASSERT_TRUE(trace);
    ASSERT_TRUE(trace->showDistanceMarkers());
    settings->setShowDistanceMarkers(false);
    tab->mapOptionsChanged();
    EXPECT_FALSE(trace->showDistanceMarkers());
    settings->setShowDistanceMarkers(true);
    tab->mapOptionsChanged();
    EXPECT_TRUE(trace->showDistanceMarkers());
}

// The weather panel shows itself on the first run only: the mark is kept.
TEST_F(RideTabMapOptions, TheFirstRunWeatherShowingIsRememberedOnce) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.remove(MainViewController::kWeatherIconAlreadyShownKey);
    showRoot();
    EXPECT_TRUE(defaults.boolForKey(MainViewController::kWeatherIconAlreadyShownKey));
    EXPECT_EQ(tab->toggleWeatherOverlayButton().frame(), MainViewController::toggleWeatherOverlayButtonFrameSmall());
}

// The action buttons slide up under the collapsed grid and back down when it opens again, also
// during a ride.
TEST_F(RideTabMapOptions, TheActionButtonsFollowTheGrid) {
    showRoot();
    for (bool riding : {false, true}) {
        if (riding) startRideNow();
        ASSERT_EQ(tab->actionButtonView().frame(), MainViewController::actionButtonViewFrameVisible());
        tab->toggleDataGridButtonClicked();
        settle();
        EXPECT_EQ(tab->actionButtonView().frame(), MainViewController::actionButtonViewFrameHidden()) << riding;
        tab->toggleDataGridButtonClicked();
        settle();
        EXPECT_EQ(tab->actionButtonView().frame(), MainViewController::actionButtonViewFrameVisible()) << riding;
    }
}

}  // namespace
}  // namespace ridetab
