/*
 * Lays out the weather panel at fixed positions and fills it from a forecast: condition,
 * temperature, wind, place and sun times. setWeather fills in everything, while notifications
 * refresh parts of it: a unit change rewrites temperature and wind speed, a new place rewrites the
 * location, and a compass heading turns the wind needle. The last forecast and the last heading
 * are kept, because each of these partial updates needs what came before.
 */
#include "app/ride/KVWeatherOverlayView.h"

#include <cstdio>

#include "app/ride/KVHeaderBarWeatherView.h"
#include "app/ride/RideScreenSettings.h"
#include "app/shell/SunStatistic.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVNotifications.h"
#include "platform/MainLoop.h"
#include "platform/location/Location.h"

namespace {

std::shared_ptr<ui::Label> weatherPanelLabel(const ui::Rect& frame, const ui::Font& font, ui::TextAlignment alignment) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setFont(font);
    label->setTextColor(ui::Color::white());
    label->setTextAlignment(alignment);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

// An empty name gives a view without a picture, to be filled later; the condition icon starts this
// way.
std::shared_ptr<ui::ImageView> weatherPanelImage(const ui::Rect& frame, const std::string& image) {
    auto view = std::make_shared<ui::ImageView>(frame);
    view->setContentMode(ui::ContentMode::Center);
    view->setBackgroundColor(ui::Color::clear());
    if (!image.empty()) view->setImage(ui::Image::named(image));
    return view;
}

}  // namespace

KVWeatherOverlayView::KVWeatherOverlayView() : KVWeatherOverlayView(ui::Rect(0, 0, 223, 138)) {}

KVWeatherOverlayView::KVWeatherOverlayView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    const ui::Image background = ui::Image::named("background_weather.png");
    // Takes the picture's own size, not the size of the panel's frame.
    backgroundImageView_ = std::make_shared<ui::ImageView>(ui::Rect(ui::Point{0, 0}, background.size()));
    backgroundImageView_->setImage(background);
    backgroundImageView_->setBackgroundColor(ui::Color::clear());
    addSubview(backgroundImageView_);

    conditionImageView_ = weatherPanelImage(ui::Rect(75, 4, 48, 35), "");
    addSubview(conditionImageView_);
    windDirectionImageView_ = weatherPanelImage(ui::Rect(64, 41, 79, 31), "weather_windNeedle.png");
    addSubview(windDirectionImageView_);
    temperatureLabel_ = weatherPanelLabel(ui::Rect(124, -3, 85, 47), ui::Font::bold(25), ui::TextAlignment::Right);
    // "17.8 °C" is wider than its place at 25 points: it shrinks rather than losing its unit.
    temperatureLabel_->setAdjustsFontSizeToFitWidth(true);
    // Sets how far the shrinking may go; the labels below with a minimum of 8 follow the same
    // pattern.
    temperatureLabel_->setMinimumFontSize(12);
    addSubview(temperatureLabel_);
    windDirectionLabel_ = weatherPanelLabel(ui::Rect(64, 71, 79, 10), ui::Font::system(10), ui::TextAlignment::Center);
    addSubview(windDirectionLabel_);
    windSpeedLabel_ = weatherPanelLabel(ui::Rect(121, 39, 45, 45), ui::Font::bold(24), ui::TextAlignment::Right);
    addSubview(windSpeedLabel_);
    windSpeedUnitLabel_ = weatherPanelLabel(ui::Rect(168, 40, 40, 47), ui::Font::system(16), ui::TextAlignment::Right);
    windSpeedUnitLabel_->setNumberOfLines(1);
    windSpeedUnitLabel_->setAdjustsFontSizeToFitWidth(true);
    windSpeedUnitLabel_->setMinimumFontSize(8);
    addSubview(windSpeedUnitLabel_);
    locationLabel_ = weatherPanelLabel(ui::Rect(83, 81, 125, 29), ui::Font::bold(17), ui::TextAlignment::Right);
    locationLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(locationLabel_);
    sunsetSunriseLabel_ = weatherPanelLabel(ui::Rect(124, 102, 85, 30), ui::Font::system(13), ui::TextAlignment::Right);
    sunsetSunriseLabel_->setAdjustsFontSizeToFitWidth(true);
    sunsetSunriseLabel_->setMinimumFontSize(8);
    addSubview(sunsetSunriseLabel_);
    sunsetSunriseImageView_ = weatherPanelImage(ui::Rect(106, 111, 18, 11), "sunrise_sunset.png");
    addSubview(sunsetSunriseImageView_);
    // Comes after the subviews are made, since the handlers write to them.
    registerNotifications();
}

void KVWeatherOverlayView::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // One handler serves both settings, because updateTemperatureAndUnit rewrites the temperature
    // and the wind speed together.
    auto units = [this](const platform::Notification&) { updateTemperatureAndUnit(); };
    center.observe(observers_, FennowlarkSettings::kNotifySettingsTemperatureUnitChanged, nullptr, units);
    center.observe(observers_, FennowlarkSettings::kNotifySettingsMetricChanged, nullptr, units);
    center.observe(observers_, kNotifyWeatherLocationDidChanged, nullptr,
                   [this](const platform::Notification& n) { locationChanged(n); });
    center.observe(observers_, kNotifyMagnCompassDataWithObject, nullptr,
                   [this](const platform::Notification& n) { notifyMagnCompassData(n); });
}

// A country alone is not shown: without a locality the text is empty. "Oslo" and "NO" give "Oslo,
// NO"; without a code it is just "Oslo".
std::string KVWeatherOverlayView::placeText(const std::string& locality, const std::string& countryCode) {
    if (locality.empty()) return "";
    if (countryCode.empty()) return locality;
    return locality + ", " + countryCode;
}

void KVWeatherOverlayView::setWeather(std::shared_ptr<KVWeatherForecast> forecast) {
    weather_ = std::move(forecast);
    // A null forecast is stored, but the panel keeps its last texts and pictures.
    if (!weather_) return;
    const auto& c = weather_->coordinates();
    // Sunrise and sunset are worked out for the present moment at the forecast's coordinates. They
    // are set only here, so they stay as they are until the next forecast.
    const SunStatistic sun(platform::Date::now(), SunCoordinate{c.latitude, c.longitude});
    sunsetSunriseLabel_->setText(sun.sunriseAsString() + " | " + sun.sunsetAsString());
    updateTemperatureAndUnit();
    const auto current = weather_->currentWeather();
    const std::string image =
        current ? KVHeaderBarWeatherView::imageNameForCondition("weather_big_%s.png", current->condition()) : "";
    // Without current weather, or with an unknown condition, the old icon is removed.
    conditionImageView_->setImage(image.empty() ? ui::Image() : ui::Image::named(image));
    windDirectionLabel_->setText(current ? Tools::stringForHeadingWithDegree(current->windDegrees(), false) : "");
    // Turns the needle even while the panel is hidden, using the last heading received.
    rotateWindIndicator();
    locationLabel_->setText(placeText(weather_->locality(), weather_->countryCode()));
}

void KVWeatherOverlayView::updateTemperatureAndUnit() {
    const auto current = weather_ ? weather_->currentWeather() : nullptr;
    // Without current weather the labels keep what they show.
    if (!current) return;
    char text[64];
    // Celsius has one decimal and Fahrenheit none, so this text can differ from the header bar's,
    // which shows whole degrees in both units.
    if (ridescreen::isCelsius()) {
        std::snprintf(text, sizeof text, "%.1f %s", double(current->tempInCelsius()),
                      KVLocalizedStringWithComment("\xC2\xB0" "C", "unit \xC2\xB0" "C").c_str());
    } else {
        std::snprintf(text, sizeof text, "%.0f %s", double(current->tempInFahrenheit()),
                      KVLocalizedStringWithComment("\xC2\xB0" "F", "unit\xC2\xB0" "F").c_str());
    }
    temperatureLabel_->setText(text);
    const bool metric = ridescreen::isMetric();
    // The forecast gives miles per hour, and the metric value goes through metres per second: 10
    // mph is about 4.47 m/s or 16.1 km/h, shown as "16".
    const float speed = metric ? KVUnitConverter::mpsToKph(KVUnitConverter::mphToMps(current->windSpeedInMph()))
                               : current->windSpeedInMph();
    std::snprintf(text, sizeof text, "%.0f", double(speed));
    windSpeedLabel_->setText(text);
    windSpeedUnitLabel_->setText(metric ? KVLocalizedStringWithComment("kph", "unit kph")
                                        : KVLocalizedStringWithComment("mph", "unit mph"));
}

// The notification carries a forecast object of which only the place is used.
void KVWeatherOverlayView::locationChanged(const platform::Notification& n) {
    auto place = n.userObjectAs<KVWeatherForecast>();
    if (!place) return;
    // Writes the place into the stored forecast, so a later setWeather with the same object shows
    // it again. The object is shared, so its other holders see the change too. The label below is
    // set even when there is no forecast yet.
    if (weather_) {
        weather_->setLocality(place->locality());
        weather_->setCountryCode(place->countryCode());
    }
    locationLabel_->setText(placeText(place->locality(), place->countryCode()));
}

void KVWeatherOverlayView::notifyMagnCompassData(const platform::Notification& n) {
    auto heading = n.userObjectAs<const platform::Heading>();
    // A heading of -1 marks an invalid reading; the last good one is kept.
    if (!heading || heading->magneticHeading == -1) return;
    // The fraction is cut off, so 359.7 becomes 359. Stored even while the panel is hidden, so the
    // next turn of the needle starts from the current heading.
    magneticHeading_ = static_cast<std::int32_t>(heading->magneticHeading);
    // Closed, the panel turns its indicator when it opens (every heading would turn it unseen).
    if (!isHidden()) rotateWindIndicator();
}

// Adds heading and wind degrees, wraps the sum at 360 and turns the needle by its negative:
// heading 300 and wind 90 give 390, then 30, so the rotation is -30 degrees. The angle is computed
// afresh from the stored values at each call, so rounding errors don't add up. Without current
// weather the wind counts as 0.
void KVWeatherOverlayView::rotateWindIndicator() {
    const auto current = weather_ ? weather_->currentWeather() : nullptr;
    int a = current ? current->windDegrees() : 0;
    if (magneticHeading_ != 0) a = (magneticHeading_ + a) % 360;
    windDirectionImageView_->setTransform(ui::AffineTransform::rotation(-static_cast<float>(a) * kRadiansPerDegree));
}

// The degrees run from south through east: SE is 45, E 90, N 180 and W 270. They are not compass
// bearings, where north is 0.
int KVWeatherOverlayView::windDirectionDegreesForName(const std::string& name) {
    static const std::pair<const char*, int> kDegrees[] = {{"SE", 45},  {"E", 90},   {"NE", 135}, {"N", 180},
                                                           {"NW", 225}, {"W", 270}, {"SW", 315}};
    for (const auto& [n, d] : kDegrees)
        if (name == n) return d;
    // "S" has no entry in the table and gets its 0 here, as does a name that is not known.
    return 0;
}
