#include <gtest/gtest.h>

#include <cmath>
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

    static void valid(double accuracy) {
        auto location = std::make_shared<KVLocation>();
        location->setH_accuracy(static_cast<float>(accuracy));
        platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyGpsDataValid, nullptr,
                                                                        platform::Value::object(location));
    }
    static void invalid(double accuracy) {
        auto location = std::make_shared<platform::Location>();
        location->horizontalAccuracy = accuracy;
        platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyGpsDataInvalid, nullptr,
                                                                        platform::Value::object(location));
    }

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
    platform::MainLoop::main().advance(60);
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

TEST_F(GPSSignalViewTest, AGoneViewHearsNothing) {
    valid(10);
    invalid(-1);
    view.reset();  // its timer and observers go with it
    platform::MainLoop::main().advance(60);
    valid(10);
    EXPECT_EQ(spoken, std::vector<std::string>{"gpsOK"});
}

}  // namespace
