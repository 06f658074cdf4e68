// A photo taken mid-ride through the ride tab's camera button: the camera pauses the ride while
// it is open, and the ride goes on afterwards as after the rider's own pause. The same replayed
// ride is recorded with and without a long camera pause and compared.
#include "RideTabTestSupport.h"

#include <algorithm>
#include <cmath>

#include "app/ride/ActionButtonView.h"
#include "app/ride/GeotaggingController.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/analysis/KVFSplitCalculator.h"
#include "framework/analysis/KVFSplitItem.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "platform/location/ReplayLocationSource.h"
#include "platform/location/Track.h"
#include "ui/ImagePickerController.h"
#include "support/WindowTouches.h"

using namespace ridetab;

namespace {

// What the ride tab shows and stores of one ride, watched every second of the replay.
struct Watched {
    float distance = 0, ascent = 0, calories = 0, maxSpeed = 0;
    std::int32_t duration = 0;
    std::int32_t storedDuration = 0;
    float storedCalories = 0, storedDistance = 0;
    // Over every second: the largest fall of the duration and of the calories, the steepest grade.
    std::int32_t durationFall = 0;
    float caloriesFall = 0, steepestGrade = 0;
    // The figures at the two moments of the camera (also in the ride without it).
    float distanceAtOpen = 0, distanceAtClose = 0, ascentAtOpen = 0, ascentAtClose = 0;
    std::int32_t durationAtOpen = 0, durationAtClose = 0;
    // The stored ride's 100 m splits.
    std::vector<std::shared_ptr<KVFSplitItem>> splits;
};
class CameraPause : public RideTabTest {
protected:
    static constexpr int kSlidePauseAt = 1500;  // s into the track

    void SetUp() override {
        RideTabTest::SetUp();
        if (HasFatalFailure()) return;
        auto read = platform::readTrackFile(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-19km-hr.gpx");
        ASSERT_TRUE(read.ok());
        // The first 40 minutes of the ride are enough for a long pause in its middle.
        track = read.track;
        const double end = track.points.front().time + 2400;
        track.points.erase(std::remove_if(track.points.begin(), track.points.end(), [end](auto& p) { return p.time > end; }),
                           track.points.end());
        signIn();
        ui::ImagePickerController::setCameraAvailable(true);
    }
    void TearDown() override {
        if (replay) replay->stop();
        platform::LocationManager::setFactory({});
        ui::ImagePickerController::setCameraAvailable(false);
        RideTabTest::TearDown();
        replay.reset();
    }

    void startRecordingFramework() {
        replay = platform::ReplayLocationSource::make(track);
        replay->installAsFactory();
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage,
            {KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), KVElevationModule::moduleClass(),
             GPSModule::moduleClass(), SessionModule::moduleClass(), KVFGradeModule::moduleClass()});
        sessions = SessionModule::sharedSessionModule();
        ASSERT_TRUE(sessions);
        if (auto elevation = KVElevationModule::sharedKVElevationModule())
            elevation->tileManager()->setReachability([] { return false; });
    }

    void tapOn(const ui::View& view) {
        touches::tapView(*window, view);
        loop().runUntilIdle();
    }

    // Records the track through the ride tab, its figures noted at the seconds openAt and
    // closeAt; with the camera, its button is tapped at openAt and the camera cancelled at closeAt.
    Watched ride(int openAt, int closeAt, bool camera) {
        Watched w;
        startRecordingFramework();
        showRoot();
        startRideNow();
        replay->start();
        auto ride = sessions->curSession();
        auto grade = KVFGradeModule::sharedKVFGradeModule();
        const double length = track.duration() + 2;
        std::int32_t lastDuration = 0;
        float lastCalories = 0;
        for (int second = 1; second <= int(length); ++second) {
            if (second == openAt) {
                w.distanceAtOpen = ride->distanceInMeter();
                w.durationAtOpen = ride->durationInMilliseconds();
                w.ascentAtOpen = ride->elevationGain();
                if (camera) {
                    tapOn(tab->actionButtonView().middleButtonLeft());  // the camera
                    EXPECT_TRUE(tab->geotaggingController() && tab->geotaggingController()->isCameraOpen());
                    EXPECT_TRUE(sessions->isSessionAutoPaused()) << "the camera did not pause the ride";
                }
            }
            if (second == closeAt) {
                if (camera) {
                    auto picker = tab->geotaggingController()->imagePicker();
                    EXPECT_TRUE(picker && picker->cancelButton());
                    if (picker && picker->cancelButton()) tapOn(*picker->cancelButton());
                    EXPECT_FALSE(tab->geotaggingController()->isCameraOpen());
                    EXPECT_FALSE(sessions->isSessionAutoPaused());
                }
                w.distanceAtClose = ride->distanceInMeter();
                w.durationAtClose = ride->durationInMilliseconds();
                w.ascentAtClose = ride->elevationGain();
            }
            // Both rides are also paused with the slide for a minute later on.
            if (second == kSlidePauseAt) {
                slideTo(SwitchViewController::kSlideEnd + 0.5f);
                EXPECT_TRUE(sessions->sessionPausedByUser());
            }
            if (second == kSlidePauseAt + 60) {
                auto sheet = tab->currentActionSheet();
                EXPECT_TRUE(sheet);
                if (sheet) sheet->pressButton(2);  // "Resume"
                EXPECT_FALSE(sessions->sessionPausedByUser());
            }
            settle(1.0);
            const std::int32_t d = ride->durationInMilliseconds();
            w.durationFall = std::max(w.durationFall, lastDuration - d);
            lastDuration = d;
            const float kcal = ride->caloriesForCurrentUser();
            w.caloriesFall = std::max(w.caloriesFall, lastCalories - kcal);
            lastCalories = kcal;
            if (grade && !grade->currentGradeNumber().isNull())
                w.steepestGrade = std::max(w.steepestGrade, std::fabs(grade->currentGrade()));
        }
        w.distance = ride->distanceInMeter();
        w.ascent = ride->elevationGain();
        w.calories = ride->caloriesForCurrentUser();
        w.duration = ride->durationInMilliseconds();
        w.maxSpeed = ride->maxSpeedInMeterPerSecond();
        const int id = ride->lokalSessionID();

        slideTo(SwitchViewController::kSlideEnd + 0.5f);
        auto sheet = tab->currentActionSheet();
        EXPECT_TRUE(sheet);
        if (sheet) sheet->pressButton(0);  // "Stop and save session"
        settle();
        auto stored = storage->getSessionInfo(id);
        EXPECT_TRUE(stored);
        if (stored) {
            storage->updateUserForSession(delegate->currentUser(), stored);
            w.storedDuration = stored->durationInMilliseconds();
            w.storedDistance = stored->distanceInMeter();
            w.storedCalories = stored->caloriesForUser(delegate->currentUser());
        }
        if (stored) {
            stored->setLocationArray(storage->getFullSessionData(id));
            auto splitter = std::make_shared<KVFSplitCalculator>(100.0f);
            splitter->addCalculations(KVFSplitCalculator::allSplitCalculations());
            splitter->calculateSplitsForSession(stored);
            w.splits = splitter->model()->splitItems();
        }
        return w;
    }

    platform::Track track;
    std::shared_ptr<platform::ReplayLocationSource> replay;
};

TEST_F(CameraPause, ALongCameraPauseLeavesOutItsStretchAndNothingElse) {
    // Ten minutes into the ride the camera stays open for almost eight minutes of riding.
    const int at = 600, open = 470;
    const Watched plain = ride(at, at + open, false);
    TearDown();
    SetUp();
    const Watched paused = ride(at, at + open, true);
    ASSERT_FALSE(HasFailure());

    float fastestPlainSplit = 0, steepestPlainSplit = 0;
    for (const auto& split : plain.splits) {
        fastestPlainSplit = std::max(fastestPlainSplit, split->speed());
        steepestPlainSplit = std::max(steepestPlainSplit, std::fabs(split->grade()));
    }
    for (const Watched* w : {&plain, &paused}) {
        SCOPED_TRACE(w == &plain ? "without the camera" : "with the camera");
        EXPECT_EQ(w->durationFall, 0) << "the duration went back";
        EXPECT_EQ(w->caloriesFall, 0) << "the calories fell";
        EXPECT_LT(w->steepestGrade, 20) << "a grade spike";
        EXPECT_LT(w->maxSpeed, 20) << "a speed spike";
        EXPECT_EQ(w->storedDuration, w->duration);
        EXPECT_EQ(w->storedCalories, std::nearbyint(w->calories)) << "the stored calories are not the last shown";
        for (const auto& split : w->splits) {
            EXPECT_LE(split->speed(), fastestPlainSplit * 1.01f) << split->overallDistance();
            EXPECT_LE(std::fabs(split->grade()), steepestPlainSplit * 1.01f) << split->overallDistance();
        }
    }
    // While the camera was open the ride stood still.
    EXPECT_EQ(paused.distanceAtClose, paused.distanceAtOpen);
    EXPECT_EQ(paused.ascentAtClose, paused.ascentAtOpen);
    EXPECT_NEAR(paused.durationAtClose, paused.durationAtOpen, 1000);
    // Before it both rides are one.
    EXPECT_EQ(paused.distanceAtOpen, plain.distanceAtOpen);
    EXPECT_EQ(paused.durationAtOpen, plain.durationAtOpen);
    // Afterwards they differ by what the other ride did in that stretch, and by nothing else.
    const float stretch = plain.distanceAtClose - plain.distanceAtOpen;
    ASSERT_GT(stretch, 1000);
    EXPECT_NEAR(paused.distance, plain.distance - stretch, 0.01 * plain.distance);
    EXPECT_NEAR(paused.duration, plain.duration - open * 1000, 3000);
    EXPECT_NEAR(plain.duration, (track.duration() - 60) * 1000, 3000);
    const float climbed = plain.ascentAtClose - plain.ascentAtOpen;
    EXPECT_NEAR(paused.ascent, plain.ascent - climbed, 5);
    EXPECT_LT(paused.calories, plain.calories);
    EXPECT_GT(paused.calories, 0.6 * plain.calories);
    // The splits before the camera are the same; the stretch makes no split.
    std::size_t before = 0;
    while (before < plain.splits.size() && plain.splits[before]->overallDistance() <= plain.distanceAtOpen) ++before;
    ASSERT_GT(before, 10u);
    ASSERT_GT(paused.splits.size(), before);
    for (std::size_t i = 0; i < before; ++i) {
        EXPECT_EQ(paused.splits[i]->splitDuration(), plain.splits[i]->splitDuration()) << i;
        EXPECT_EQ(paused.splits[i]->grade(), plain.splits[i]->grade()) << i;
    }
    EXPECT_NEAR(double(paused.splits.size()), double(plain.splits.size()) - stretch / 100, 0.01 * plain.splits.size());
}

}  // namespace
