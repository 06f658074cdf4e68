#pragma once
// One weather observation: temperatures and wind speed rounded to whole numbers, the relative
// humidity in percent, the wind direction in degrees, a condition ("sunny", "partly_cloudy",
// "cloudy", "rainy", "snowy" or "") and when it was parsed.
#include <cstdint>
#include <string>

#include "platform/Value.h"

class KVWeather {
public:
    float tempInCelsius() const { return tempInCelsius_; }
    void setTempInCelsius(float v) { tempInCelsius_ = v; }
    float tempInFahrenheit() const { return tempInFahrenheit_; }
    void setTempInFahrenheit(float v) { tempInFahrenheit_ = v; }
    std::int32_t humidityInPercent() const { return humidityInPercent_; }
    void setHumidityInPercent(std::int32_t v) { humidityInPercent_ = v; }
    float windSpeedInMph() const { return windSpeedInMph_; }
    void setWindSpeedInMph(float v) { windSpeedInMph_ = v; }
    std::int32_t windDegrees() const { return windDegrees_; }
    void setWindDegrees(std::int32_t v) { windDegrees_ = v; }
    const std::string& condition() const { return condition_; }
    void setCondition(std::string v) { condition_ = std::move(v); }
    const platform::Date& forecastDate() const { return forecastDate_; }
    void setForecastDate(platform::Date v) { forecastDate_ = v; }

private:
    float tempInCelsius_ = 0;
    float tempInFahrenheit_ = 0;
    std::int32_t humidityInPercent_ = 0;
    float windSpeedInMph_ = 0;
    std::int32_t windDegrees_ = 0;
    std::string condition_;
    platform::Date forecastDate_{};
};
