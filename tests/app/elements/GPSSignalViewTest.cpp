#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/elements/GPSSignalView.h"
#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVLocation.h"
#include "platform/location/Location.h"

namespace {

class GPSSignalViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        settings = std::make_shared<KVDefaultFrameworkSettings>();
        settings->setMaxValidGPSAccuracy(163);
        settings->setVfbSayGPSValid(true);
        settings->setGpsLostTimeout(30);
        KVFramework::sharedKVFramework()->setSettings(settings);
        token = platform::NotificationCenter::defaultCenter().addObserver(
            kNotifyVoiceFeedbackTextWithObject, nullptr,
            [this](const platform::Notification& n) { spoken.push_back(n.userObject().toString()); });
        view = std::make_shared<GPSSignalView>(ui::Rect(0, 0, 30, 20));
    }
    void TearDown() override {
        view.reset();
        KVFramework::sharedKVFramework()->setSettings(nullptr);
        platform::MainLoop::main().reset();
    }

    static platform::MainLoop& loop() { return platform::MainLoop::main(); }
    // A point of the ride, and a fix the pipeline turned down, of a fix `age` seconds old.
    static void valid(double accuracy, double age = 0) {
        auto location = std::make_shared<KVLocation>();
        location->setH_accuracy(static_cast<float>(accuracy));
        location->setGpsUnixTimeStampInMilliseconds(loop().nowMs() - static_cast<std::int64_t>(age * 1000));
        platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyGpsDataValid, nullptr,
                                                                        platform::Value::object(location));
    }
    static void invalid(double accuracy, double age = 0) {
        auto location = std::make_shared<platform::Location>();
        location->horizontalAccuracy = accuracy;
        location->timestamp = loop().now() - age;
        // As the position pipeline posts it.
        platform::NotificationCenter::defaultCenter().postWithUserObject(
            kNotifyGpsDataInvalid, nullptr, platform::Value::object(std::shared_ptr<const platform::Location>(location)));
    }
    std::string image() const { return view->gpsImageView()->image().name(); }

    std::shared_ptr<KVDefaultFrameworkSettings> settings;
    std::shared_ptr<GPSSignalView> view;
    std::vector<std::string> spoken;
    platform::ObserverToken token;
};

TEST_F(GPSSignalViewTest, AccuracyChoosesTheState) {
    struct Case { int max; double accuracy; int marker; } cases[] = {
        {163, 79.9, 80},   {163, 80, 163},  {163, 163, 163},   {163, 163.5, 16000},
        {163, -1, 16000},  {163, NAN, 16000}, {50, 60, 80},    {50, 50, 80},
        {50, 79, 80},      {50, 90, 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.max) + " / " + std::to_string(c.accuracy));
        settings->setMaxValidGPSAccuracy(c.max);
        GPSSignalView v(ui::Rect(0, 0, 30, 20));
        EXPECT_EQ(v.updateToAccuracy(c.accuracy), c.marker != GPSSignalView::kRedMarker);
        EXPECT_EQ(v.oldSignalStrength(), c.marker);
    }
}

TEST_F(GPSSignalViewTest, TheSameStateTwiceChangesOnce) {
    EXPECT_EQ(view->gpsImageView()->frame(), ui::Rect(0, 0, 30, 20));
    EXPECT_TRUE(view->updateToAccuracy(10));
    EXPECT_FALSE(view->updateToAccuracy(20));
    EXPECT_TRUE(view->updateToAccuracy(100));
    EXPECT_EQ(view->oldSignalStrength(), 163);
}

TEST_F(GPSSignalViewTest, LossIsAnnouncedOnlyAfterTheTimeoutAndRegainOnce) {
    valid(10);
    EXPECT_EQ(spoken, std::vector<std::string>{"gpsOK"});
    invalid(-1);
    EXPECT_TRUE(view->hasGpsLostTimer());
    platform::MainLoop::main().advance(29);
    EXPECT_EQ(spoken.size(), 1u);
    valid(30);  // back before the timeout: the timer goes, nothing is said
    EXPECT_FALSE(view->hasGpsLostTimer());
    platform::MainLoop::main().advance(10);
    EXPECT_EQ(spoken.size(), 1u);

    valid(500);  // above max: red
    platform::MainLoop::main().advance(30);
    EXPECT_EQ(spoken, (std::vector<std::string>{"gpsOK", "gpsLost"}));
    EXPECT_FALSE(view->gpsOKSayed());
    valid(120);  // orange counts as good
    EXPECT_EQ(spoken, (std::vector<std::string>{"gpsOK", "gpsLost", "gpsOK"}));
}

TEST_F(GPSSignalViewTest, SilentWhenTheCoachShouldNotSpeak) {
    settings->setVfbSayGPSValid(false);
    valid(10);
    EXPECT_EQ(view->oldSignalStrength(), 80);
    invalid(-1);
    platform::MainLoop::main().advance(60);
    EXPECT_TRUE(spoken.empty());
}

// No position for a while (the receiver gone): the last fix shows until the age gate would
// refuse it (maxGpsPositionAge 10: 11 s), then no fix; the loss is announced gpsLostTimeout
// (30 s) after that, and the next fix is announced again.
TEST_F(GPSSignalViewTest, TheLastFixShowsOnlyUntilItIsTooOld) {
    settings->setMaxGpsPositionAge(10);
    valid(10);
    loop().advance(10.9);
    EXPECT_EQ(image(), "gps_green.png");
    loop().advance(0.2);
    EXPECT_EQ(image(), "gps_red.png");
    EXPECT_EQ(view->oldSignalStrength(), GPSSignalView::kRedMarker);
    loop().advance(29.8);
    EXPECT_EQ(spoken, std::vector<std::string>{"gpsOK"});
    loop().advance(0.2);
    EXPECT_EQ(spoken, (std::vector<std::string>{"gpsOK", "gpsLost"}));

    invalid(120);  // a fix the pipeline turned down for its accuracy still says where we are
    EXPECT_EQ(image(), "gps_orange.png");
    EXPECT_EQ(spoken, (std::vector<std::string>{"gpsOK", "gpsLost", "gpsOK"}));
    // Fixes keep it shown.
    for (int i = 0; i < 30; ++i) {
        loop().advance(2);
        invalid(120);
    }
    EXPECT_EQ(image(), "gps_orange.png");
}

// What comes after the fix shown and is older than it, or too old, or too far ahead, is no newer
// fix: the bars keep showing the fix, and still let it grow old.
TEST_F(GPSSignalViewTest, AFixOlderThanTheOneShownChangesNothing) {
    settings->setMaxGpsPositionAge(10);
    const struct {
        const char* what;
        std::function<void()> comes;
    } cases[] = {
        {"a stop point, the copy of the fix shown", [] { valid(10, 3); }},
        {"an older fix, turned down for its accuracy", [] { invalid(500, 4); }},
        {"a late report", [] { invalid(500, 12); }},
        {"a fix stamped too far ahead", [] { invalid(500, -12); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view = std::make_shared<GPSSignalView>(ui::Rect(0, 0, 30, 20));
        valid(10);
        loop().advance(3);
        c.comes();
        EXPECT_EQ(image(), "gps_green.png");
        loop().advance(8.2);
        EXPECT_EQ(image(), "gps_red.png");
    }
}

// The ride tab's view made anew shows its last fix, silently, as long as it is young enough.
TEST_F(GPSSignalViewTest, ARestoredFixShowsSilentlyWhileItIsYoungEnough) {
    settings->setMaxGpsPositionAge(10);
    view->restoreToFix(10, loop().now() - 12);
    EXPECT_EQ(image(), "gps_red.png");
    view->restoreToFix(10, loop().now() - 5);
    EXPECT_EQ(image(), "gps_green.png");
    loop().advance(6.1);
    EXPECT_EQ(image(), "gps_red.png");
    EXPECT_TRUE(spoken.empty());
}

TEST_F(GPSSignalViewTest, AGoneViewHearsNothing) {
    valid(10);
    invalid(-1);
    view.reset();  // its timer and observers go with it
    platform::MainLoop::main().advance(60);
    valid(10);
    EXPECT_EQ(spoken, std::vector<std::string>{"gpsOK"});
}

}  // namespace
