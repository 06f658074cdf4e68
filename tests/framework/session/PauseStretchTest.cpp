// What a pause leaves of the stretch ridden while it lasts: the positions of a pause that is
// not ridden (the user's, the camera's) add no distance, climb or grade; the wheel sensor's
// automatic pause measures across.
#include "PipelineTestHarness.h"

#include <cmath>
#include <functional>

#include "framework/analysis/KVFGradeModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/records/KVSessionPause.h"

using namespace pipeline_test;

namespace {

class PauseStretch : public PipelineTest {
protected:
    // A rider going north at 5 m/s and climbing 1 m every 10 m, a fix every 2 s, from 0 to 100 s;
    // `pause` runs at 30 s, `resume` at 56 s (before the receiver would be switched off).
    void record(const std::function<void()>& pause, const std::function<void()>& resume) {
        KVFramework::resetForTesting();
        loop().reset(kStartMs);
        startFramework({KVDistanceModule::moduleClass(), KVSpeedModule::moduleClass(), KVElevationModule::moduleClass(),
                        GPSModule::moduleClass(), SessionModule::moduleClass(), KVFGradeModule::moduleClass()});
        sessions()->startSession();
        steepest = 0;
        for (int t = 2; t <= 100; t += 2) {
            if (t == 30) pause();
            if (t == 56) resume();
            deliverAt(t, fix(5.0 * t, 0, 5, 5.0, 100 + 0.5 * t));
            if (auto grade = KVFGradeModule::sharedKVFGradeModule(); grade && !grade->currentGradeNumber().isNull())
                steepest = std::max(steepest, std::fabs(double(grade->currentGrade())));
        }
    }
    double steepest = 0;
};

TEST_F(PauseStretch, OnlyTheWheelSensorsPauseMeasuresAcrossItsStretch) {
    auto s = [] { return sessions(); };
    struct Case {
        const char* name;
        std::function<void()> pause, resume;
        bool across;
    };
    const Case cases[] = {
        {"the user's", [&] { s()->pauseSessionByTrigger(1); }, [&] { s()->resumeSessionByTrigger(1); }, false},
        {"the wheel sensor's", [&] { s()->pauseSessionByTrigger(2); }, [&] { s()->resumeSessionByTrigger(2); }, true},
        {"the camera's", [&] { s()->pauseSessionByTrigger(2, false); }, [&] { s()->resumeSessionByTrigger(2); }, false},
        {"the camera's within the sensor's",
         [&] {
             s()->pauseSessionByTrigger(2);
             s()->pauseSessionByTrigger(2, false);
         },
         [&] {
             EXPECT_FALSE(s()->resumeSessionByTrigger(2));
             EXPECT_TRUE(s()->resumeSessionByTrigger(2));
         },
         false},
        {"the user's within the sensor's, resumed by the user",
         [&] {
             s()->pauseSessionByTrigger(2);
             s()->pauseSessionByTrigger(1);
         },
         [&] { s()->resumeSessionByTrigger(1); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        record(c.pause, c.resume);
        // 490 m from the first fix to the last, 140 m of them from the last fix before the pause
        // to the first after it.
        const double ridden = c.across ? 490.0 : 350.0;
        EXPECT_NEAR(ride()->distanceInMeter(), ridden, 12);
        // Ascent follows the distance (1 m per 10 m) up to the threshold the count starts from.
        EXPECT_NEAR(ride()->elevationGain(), ridden / 10, 6);
        EXPECT_EQ(sessions()->resumedFromUnriddenPause(), !c.across);
        if (!c.across) EXPECT_LT(steepest, 7.0) << "a grade spike after the pause";
    }
}

}  // namespace
