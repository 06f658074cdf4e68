/*
 * Shows the weather as an icon in the left half and whole degrees in the right half. setWeather
 * stores the forecast and redraws both; a change of the temperature unit redraws the text alone,
 * from the stored forecast. Without a forecast, or with one that has no current weather, both
 * halves are blank.
 */
#include "app/ride/KVHeaderBarWeatherView.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "app/ride/RideScreenSettings.h"
#include "app/settings/FennowlarkSettings.h"
#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"

namespace {
// The conditions the weather service names (the weather module's parser gives no others).
constexpr std::array<const char*, 5> kKnownWeatherConditions = {"sunny", "partly_cloudy", "cloudy", "rainy", "snowy"};
}  // namespace

KVHeaderBarWeatherView::KVHeaderBarWeatherView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::clear());
    const float w = frame.width(), h = frame.height();
    temperatureLabel_ = std::make_shared<ui::Label>(ui::Rect(std::round(w / 2), 0, std::round(w / 2), h));
    temperatureLabel_->setTextColor(ui::Color::white());
    temperatureLabel_->setFont(ui::Font::bold(kLabelFontSize));
    temperatureLabel_->setBackgroundColor(ui::Color::clear());
    addSubview(temperatureLabel_);
    weatherIconImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, std::round(w / 2), h));
    weatherIconImageView_->setContentMode(ui::ContentMode::Center);
    addSubview(weatherIconImageView_);
    // Registered last, because the handler writes to temperatureLabel_, which has to exist by
    // then.
    registerNotifications();
}

void KVHeaderBarWeatherView::registerNotifications() {
    platform::NotificationCenter::defaultCenter().observe(
        observers_, FennowlarkSettings::kNotifySettingsTemperatureUnitChanged, nullptr,
        [this](const platform::Notification&) { updateTemperatureAndUnit(); });
}

// The pattern is a printf format with one %s. The name put into it comes from the table, not from
// the argument: "rainy" with "weather_small_%s.png" gives "weather_small_rainy.png". The
// comparison is exact, so "Rainy" gives an empty string.
std::string KVHeaderBarWeatherView::imageNameForCondition(const char* pattern, const std::string& condition) {
    for (const char* known : kKnownWeatherConditions) {
        if (condition == known) {
            char name[96];
            std::snprintf(name, sizeof name, pattern, known);
            return name;
        }
    }
    return {};
}

// Converts first and rounds afterwards: 16.5 °C is 61.7 °F and shows 62, while rounding to 17 °C
// first would show 63. Halves round away from zero.
int KVHeaderBarWeatherView::shownTemperature(float celsius, bool inCelsius) {
    const float value = inCelsius ? celsius : KVUnitConverter::temperatureCtoF(celsius);
    return static_cast<int>(std::lround(value));
}

void KVHeaderBarWeatherView::setWeather(std::shared_ptr<KVWeatherForecast> forecast) {
    // Stored before the update below, which reads weather_ and not the argument.
    weather_ = std::move(forecast);
    updateTemperatureAndUnit();
    const auto current = weather_ ? weather_->currentWeather() : nullptr;
    const std::string name = current ? imageNameForCondition("weather_small_%s.png", current->condition()) : "";
    // An empty image takes away the icon of the previous forecast.
    weatherIconImageView_->setImage(name.empty() ? ui::Image() : ui::Image::named(name));
}

void KVHeaderBarWeatherView::updateTemperatureAndUnit() {
    const auto current = weather_ ? weather_->currentWeather() : nullptr;
    if (!current) {
        temperatureLabel_->setText("");
        return;
    }
    const int t = shownTemperature(current->tempInCelsius(), ridescreen::isCelsius());
    temperatureLabel_->setText(std::to_string(t) + KVLocalizedStringWithComment("\xC2\xB0", "unit \xC2\xB0"));
}
