#pragma once
// The small weather symbol of the header bar: the condition's icon and the temperature in the
// user's unit. Main thread only.
#include <memory>
#include <string>

#include "framework/server/KVWeatherForecast.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KVHeaderBarWeatherView : public ui::View {
public:
    static constexpr float kLabelFontSize = 11;  // points

    explicit KVHeaderBarWeatherView(const ui::Rect& frame);
    std::string className() const override { return "KVHeaderBarWeatherView"; }

    const std::shared_ptr<KVWeatherForecast>& weather() const { return weather_; }
    void setWeather(std::shared_ptr<KVWeatherForecast> forecast);
    void updateTemperatureAndUnit();
    void registerNotifications();

    const std::shared_ptr<ui::ImageView>& weatherIconImageView() const { return weatherIconImageView_; }
    const std::shared_ptr<ui::Label>& temperatureLabel() const { return temperatureLabel_; }

    // The whole degrees shown for a temperature in Celsius: rounded once, in the unit shown
    // (17.8 °C is 18° in Celsius and 64° in Fahrenheit).
    static int shownTemperature(float celsius, bool inCelsius);
    // A resource name of the pattern for one of the weather service's five condition names
    // ("weather_small_%@.png"); empty for any other name, so no outside text reaches a path.
    static std::string imageNameForCondition(const char* pattern, const std::string& condition);

private:
    std::shared_ptr<KVWeatherForecast> weather_;
    std::shared_ptr<ui::ImageView> weatherIconImageView_;
    std::shared_ptr<ui::Label> temperatureLabel_;
    platform::ObserverBag observers_;
};
