/*
 * Checks the general helpers: when a ride counts as valid, texts for headings, times and
 * competitions, links, ages, the loading overlay, the division of a list into ranges, and a
 * chooser that starts a session by notification. Most checks are plain input and output. The
 * screen, key window, main loop and notification centre are shared by the process, so the overlay
 * test resets the loop at both ends and makes its window key before it shows anything.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/tools/NumberSubset.h"
#include "app/tools/SessionTypeChooser.h"
#include "app/tools/Tools.h"
#include "ui/ActivityOverlayView.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {
// Gives the seconds since 1970 for noon of a calendar day in the machine's time zone. The struct
// counts years from 1900 and months from 0, hence the subtractions.
double localTime(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // Noon keeps an hour's shift for summer time from moving the moment into a neighbouring day.
    tm.tm_hour = 12;
    // A negative value lets mktime find out whether summer time applies on that day.
    tm.tm_isdst = -1;
    return double(std::mktime(&tm));
}
}  // namespace

TEST(Tools, ValidRideNeedsAKilometreOrFiveMinutes) {
    // Either limit is enough and both are inclusive: 999.9 m passes by its 300000 ms and 1000 m
    // passes with no time at all, while 999 m in 299999 ms misses both.
    struct Case {
        float metres;
        int ms;
        bool valid;
    } cases[] = {{999.9f, 300000, true}, {999, 299999, false}, {1000.0f, 0, true}, {0, 0, false}};
    for (auto& c : cases) {
        auto ride = std::make_shared<KVSession>();
        ride->setDistanceInMeter(c.metres);
        ride->setDurationInMilliseconds(c.ms);
        EXPECT_EQ(Tools::isValidSession(ride), c.valid) << c.metres << " m, " << c.ms << " ms";
    }
    EXPECT_FALSE(Tools::isValidSession(nullptr));
}

TEST(Tools, CompassAndClockTexts) {
    // Each direction covers 45 degrees around its centre, so north runs from 337.5 to 22.5: 338
    // and 22 are N, 337 is NW and 23 is NE. Negative headings are not wrapped: -30 gives N
    // although 330 lies in the NW sector, and -100 gives an empty text.
    struct Case {
        int heading;
        const char* text;
    } cases[] = {{338, "N"}, {337, "NW"}, {22, "N"}, {23, "NE"}, {180, "S"}, {-30, "N"}, {-100, ""}};
    for (auto& c : cases) EXPECT_EQ(Tools::stringForHeadingWithDegree(c.heading, false), c.text) << c.heading;
    EXPECT_EQ(Tools::stringForHeadingWithDegree(90, true), "90\xC2\xB0 E");
    // Seconds are rounded before they are divided into hours and minutes: 3599.5 becomes 3600 and
    // carries through to a full hour, while 59.4 stays 59.
    EXPECT_EQ(Tools::fullDigitalStringForTimeInSeconds(3599.5f), "01:00:00");
    EXPECT_EQ(Tools::fullDigitalStringForTimeInSeconds(59.4f), "00:00:59");
    EXPECT_EQ(Tools::fullDigitalStringForTimeInSeconds(36000 + 62), "10:01:02");
    EXPECT_EQ(Tools::fullDigitalStringForTimeInSeconds(0), "00:00:00");
    EXPECT_EQ(Tools::fullDigitalStringForTimeInSeconds(100 * 3600 - 1), "99:59:59");
    EXPECT_EQ(Tools::fullDigitalStringForTimeInSeconds(100 * 3600 + 61), "100:01:01");  // hours grow a digit
    EXPECT_EQ(Tools::stringForCompetitionType(2), "Longest Distance");
    EXPECT_EQ(Tools::stringForCompetitionType(9), "Unknown Competition Type");
    EXPECT_TRUE(Tools::getImageForRank(4).isNull());
}

TEST(Tools, LinksCarryTheCampaignParameters) {
    EXPECT_EQ(Tools::systemAppName(), "fennowlark_pro");
    EXPECT_EQ(Tools::appStoreURLString(), "http://www.fennowlark.com/apps/iphone/fennowlark/pro");
    EXPECT_EQ(Tools::rateAppURLString(),
              "http://www.fennowlark.com/apps/rate/iphone/fennowlark/pro?utm_source=fennowlark_pro&utm_medium=iphone&utm_campaign=rate");
    EXPECT_EQ(Tools::downloadAppUrlWithAppUrlSuffixUTMCampaignAndUTMContent("mountainbike", "crosspromo", "list"),
              "http://www.fennowlark.com/apps/iphone/mountainbike?utm_source=fennowlark_pro&utm_medium=iphone&utm_campaign=crosspromo&utm_content=list");
    std::string shop = Tools::shopUrlWithUTMContent("settings");
    // Only the start is compared, since the locale at the end is left open here.
    EXPECT_EQ(shop.rfind("http://www.fennowlark.com/shop?utm_source=fennowlark_pro&utm_medium=iphone&utm_campaign=shop&utm_content=settings&locale=", 0), 0u);
    EXPECT_EQ(Tools::movedRectangleByAddingPointsOnXAxisAndPointsOnYAxisToRectangle(5, -3, {1, 2, 3, 4}),
              (ui::Rect{6, -1, 3, 4}));
}

TEST(Tools, AgeCountsOnlyCompletedYears) {
    // Someone born on 29 February completes the year on 1 March when there is no such day: 40 on
    // the 28th, 41 a day later.
    EXPECT_EQ(Tools::ageFromBirthdayOn(localTime(1980, 2, 29), localTime(2021, 2, 28)), 40);
    EXPECT_EQ(Tools::ageFromBirthdayOn(localTime(1980, 2, 29), localTime(2021, 3, 1)), 41);
    EXPECT_EQ(Tools::ageFromBirthdayOn(localTime(1990, 6, 15), localTime(2020, 6, 15)), 30);
}

TEST(Tools, ScreenHeightDecidesTheTallPhone) {
    ui::Screen::main().setTall(true);
    EXPECT_TRUE(Tools::isIphone5());
    ui::Screen::main().setTall(false);
    EXPECT_FALSE(Tools::isIphone5());
    EXPECT_EQ(Tools::screenHeight(), 480);
}

TEST(Tools, LoadingOverlayComesAndGoesOnTheKeyWindow) {
    platform::MainLoop::main().reset();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    Tools::showLoading();
    EXPECT_TRUE(Tools::isShowingLoading());
    EXPECT_EQ(window->overlays().size(), 1u);
    Tools::hideActivityIndicator();
    EXPECT_FALSE(Tools::isShowingLoading());
    Tools::hideActivityIndicator();  // twice is harmless

    // A wait that failed ends with the error mark and the reason, which fades by itself.
    Tools::showLoading();
    Tools::hideActivityIndicatorWithError("No Connection");
    // The error overlay is still in the window at this point, but it no longer counts as loading.
    EXPECT_FALSE(Tools::isShowingLoading());
    auto failed = ui::ActivityOverlayView::overlayIn(*window);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->kind(), ui::ActivityOverlayView::Kind::Error);
    EXPECT_EQ(failed->text(), "No Connection");
    // The extra 0.1 s carries the clock past the end of the fade instead of exactly onto it.
    platform::MainLoop::main().advance(ui::ActivityOverlayView::kShownSeconds + ui::ActivityOverlayView::kFadeSeconds + 0.1);
    EXPECT_EQ(ui::ActivityOverlayView::overlayIn(*window), nullptr);
    platform::MainLoop::main().reset();
}

TEST(NumberSubset, TenValuesInThreeRanges) {
    std::vector<int> v{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The number of ranges is capped by the number of values: 3 of 10 allowed gives 3, 30 allowed
    // gives 10.
    EXPECT_EQ(countForSubsetWithMaxValues(v, 3), 3u);
    EXPECT_EQ(countForSubsetWithMaxValues(v, 30), 10u);
    EXPECT_EQ(subsetForIndexWithMaxSubsets(v, 0, 3), (std::vector<int>{0, 1, 2}));
    // The range limits are multiples of 10/3 rounded to the nearest index: 0, 3, 7 and 10. The
    // middle range therefore takes the extra value.
    EXPECT_EQ(subsetForIndexWithMaxSubsets(v, 1, 3), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(subsetForIndexWithMaxSubsets(v, 2, 3), (std::vector<int>{7, 8, 9}));
    EXPECT_EQ(*centerObjectInSubsetForIndexWithMaxSubsets(v, 0, 3), 1);
    // With an even number of values the later of the two middle ones is the centre: index 2 of {3,
    // 4, 5, 6} is 5.
    EXPECT_EQ(*centerObjectInSubsetForIndexWithMaxSubsets(v, 1, 3), 5);
    EXPECT_EQ(*centerObjectInSubsetForIndexWithMaxSubsets(v, 2, 3), 8);
    std::vector<int> few{4, 5};
    // Two values make only two ranges even if three are allowed, so index 1 holds the second
    // value.
    EXPECT_EQ(subsetForIndexWithMaxSubsets(few, 1, 3), std::vector<int>{5});
    EXPECT_EQ(*centerObjectInSubsetForIndexWithMaxSubsets(few, 0, 3), 4);
    EXPECT_EQ(centerObjectInSubsetForIndexWithMaxSubsets(std::vector<int>{}, 0, 3), nullptr);
}

TEST(SessionTypeChooser, PostsItsNotificationWithTheParameterWhenSet) {
    auto& nc = platform::NotificationCenter::defaultCenter();
    std::vector<std::string> got;
    auto token = nc.addObserver("kNotifySessionRequestStart", nullptr, [&](const platform::Notification& n) {
        // A post without a parameter has no user info and is noted as "plain", so the list shows
        // which posts carried one.
        got.push_back(n.userInfo.isNull() ? "plain" : n.userObject().toString());
    });
    SessionTypeChooser chooser;
    chooser.setChoosenNotificationId("kNotifySessionRequestStart");
    chooser.startBySendingNotification();
    chooser.setNotificationParameter(platform::Value("race"));
    chooser.startBySendingNotification();
    // No main-loop turn was run, so both posts reached the observer during the calls themselves.
    EXPECT_EQ(got, (std::vector<std::string>{"plain", "race"}));
}
