/*
 * Checks what the weather panel shows for a forecast: texts, units, place name and the turn of the
 * wind needle. A forecast is handed over directly with setWeather, while changed units, a place
 * found later and compass readings reach the panel as notifications. The panel has to keep its
 * forecast, because those notifications make it redraw without being given the weather again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/ride/KVWeatherOverlayView.h"
#include "platform/location/Location.h"
#include "support/ride/RideScreenFixture.h"
#include "ui/TextMeasurer.h"

namespace {

using ridetest::RideScreenTest;

class WeatherPanel : public RideScreenTest {
protected:
    void SetUp() override {
        RideScreenTest::SetUp();
        ui::TextMeasurer::install(nullptr);
        panel = std::make_shared<KVWeatherOverlayView>();
    }
    void TearDown() override {
        panel.reset();
        RideScreenTest::TearDown();
    }
    // Reads the angle back from the matrix: a rotation holds its cosine in a and its sine in b.
    // The result lies between -pi and pi, so a larger turn would come back wrapped.
    float needleTurn() const {
        const ui::AffineTransform t = panel->windDirectionImageView()->transform();
        return std::atan2(t.b, t.a);
    }
    // Only the first value of the reading varies; it is the one the panel returns as
    // magneticHeading().
    static void heading(double degrees) {
        auto h = std::make_shared<const platform::Heading>(platform::Heading{degrees, -1, 5, 0});
        postNotificationNameObjectUserObject(kNotifyMagnCompassDataWithObject, nullptr, platform::Value::object(h));
    }
    std::shared_ptr<KVWeatherOverlayView> panel;
};

// The frames are fixed from construction, so the layout does not wait for weather; only the texts
// do.
TEST_F(WeatherPanel, EmptyUntilTheFirstForecast) {
    EXPECT_EQ(panel->frame(), ui::Rect(0, 0, 223, 138));
    EXPECT_EQ(panel->temperatureLabel()->text(), "");
    EXPECT_EQ(panel->locationLabel()->text(), "");
    EXPECT_EQ(panel->sunsetSunriseLabel()->text(), "");
    EXPECT_EQ(panel->temperatureLabel()->frame(), ui::Rect(124, -3, 85, 47));
    EXPECT_EQ(panel->windDirectionImageView()->frame(), ui::Rect(64, 41, 79, 31));
}

TEST_F(WeatherPanel, TextsOfAForecastInBothUnitSystems) {
    panel->setWeather(forecast("partly_cloudy", 18.46f, 10, 200));
    // The literal is split before the C because a hex escape takes in every hex digit that
    // follows, and C is one. The same goes for the F below.
    EXPECT_EQ(panel->temperatureLabel()->text(), "18.5 \xC2\xB0" "C");
    EXPECT_EQ(panel->windSpeedLabel()->text(), "16");  // 10 x 0.44704 x 3.6 = 16.09
    EXPECT_EQ(panel->windSpeedUnitLabel()->text(), "kph");
    EXPECT_EQ(panel->windDirectionLabel()->text(), "S");  // ((200 + 22) mod 360) / 45 = 4
    EXPECT_EQ(panel->locationLabel()->text(), "Lyon, FR");
    EXPECT_EQ(panel->conditionImageView()->image().name(), "weather_big_partly_cloudy.png");
    EXPECT_NE(panel->sunsetSunriseLabel()->text().find(" | "), std::string::npos);

    settings->setIsMetric(false);
    settings->setIsCelsius(false);
    // One notification after both settings have changed is enough to convert the stored forecast
    // anew. Celsius keeps one decimal, Fahrenheit none.
    postNotificationNameObjectUserObject(FennowlarkSettings::kNotifySettingsMetricChanged, nullptr);
    EXPECT_EQ(panel->temperatureLabel()->text(), "65 \xC2\xB0" "F");  // 65.228 °F
    EXPECT_EQ(panel->windSpeedLabel()->text(), "10");
    EXPECT_EQ(panel->windSpeedUnitLabel()->text(), "mph");
}

TEST_F(WeatherPanel, PlaceTexts) {
    EXPECT_EQ(KVWeatherOverlayView::placeText("Lyon", "FR"), "Lyon, FR");
    EXPECT_EQ(KVWeatherOverlayView::placeText("Lyon", ""), "Lyon");
    // A country without a place gives no text at all, whereas a place without a country stands
    // alone.
    EXPECT_EQ(KVWeatherOverlayView::placeText("", "FR"), "");
    panel->setWeather(forecast("sunny", 20, 0, 0, "", ""));
    EXPECT_EQ(panel->locationLabel()->text(), "");
    // The geocoder names the place later.
    auto place = std::make_shared<KVWeatherForecast>();
    place->setLocality("Annecy");
    place->setCountryCode("FR");
    postNotificationNameObjectUserObject(kNotifyWeatherLocationDidChanged, nullptr, platform::Value::object(place));
    EXPECT_EQ(panel->locationLabel()->text(), "Annecy, FR");
    EXPECT_EQ(panel->weather()->locality(), "Annecy");
}

// The expected angles use 0.0175 per degree, not pi / 180. At 90 degrees the two differ by about
// 0.004, far more than the tolerance of 1e-4, so a more exact factor would fail here.
TEST_F(WeatherPanel, NeedleTurnsWithTheHeading) {
    panel->setWeather(forecast("sunny", 20, 5, 90));
    EXPECT_NEAR(needleTurn(), -(90 * 0.0175f), 1e-4);  // no heading yet
    heading(300);
    EXPECT_EQ(panel->magneticHeading(), 300);
    EXPECT_NEAR(needleTurn(), -(30 * 0.0175f), 1e-4);  // (300 + 90) mod 360
    // A negative heading is ignored: the last valid one stays, and so does the needle.
    heading(-1);
    EXPECT_EQ(panel->magneticHeading(), 300);
    EXPECT_NEAR(needleTurn(), -(30 * 0.0175f), 1e-4);
}

// Degrees count from S = 0 through E = 90 and N = 180 to W = 270, so a name gives the opposite of
// its usual bearing. An empty name gives 0 as well, the same as S.
TEST_F(WeatherPanel, CompassNamesToDegrees) {
    const struct {
        const char* name;
        int degrees;
    } cases[] = {{"SE", 45}, {"E", 90}, {"NE", 135}, {"N", 180}, {"NW", 225}, {"W", 270}, {"SW", 315}, {"S", 0}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(KVWeatherOverlayView::windDirectionDegreesForName(c.name), c.degrees) << c.name;
}

}  // namespace
