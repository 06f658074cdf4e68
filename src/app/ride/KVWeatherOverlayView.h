#pragma once
// The weather panel that slides down below the header bar: condition, temperature, wind speed
// and direction (a needle turned with the phone's heading), the place and today's sunrise and
// sunset. The header bar hands it each forecast; units, place names and headings update the
// parts they concern. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/server/KVWeatherForecast.h"
#include "platform/NotificationCenter.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class KVWeatherOverlayView : public ui::View {
public:
    static constexpr float kRadiansPerDegree = 0.0175f;

    KVWeatherOverlayView();  // 223 x 138 at (0, 0)
    explicit KVWeatherOverlayView(const ui::Rect& frame);
    std::string className() const override { return "KVWeatherOverlayView"; }

    const std::shared_ptr<KVWeatherForecast>& weather() const { return weather_; }
    void setWeather(std::shared_ptr<KVWeatherForecast> forecast);
    void updateTemperatureAndUnit();
    void locationChanged(const platform::Notification& n);
    void notifyMagnCompassData(const platform::Notification& n);
    void rotateWindIndicator();
    static int windDirectionDegreesForName(const std::string& name);
    void registerNotifications();

    std::int32_t magneticHeading() const { return magneticHeading_; }
    void setMagneticHeading(std::int32_t h) { magneticHeading_ = h; }

    // "Lyon, FR", "Lyon" or "".
    static std::string placeText(const std::string& locality, const std::string& countryCode);

    const std::shared_ptr<ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<ui::ImageView>& conditionImageView() const { return conditionImageView_; }
    const std::shared_ptr<ui::ImageView>& windDirectionImageView() const { return windDirectionImageView_; }
    const std::shared_ptr<ui::ImageView>& sunsetSunriseImageView() const { return sunsetSunriseImageView_; }
    const std::shared_ptr<ui::Label>& temperatureLabel() const { return temperatureLabel_; }
    const std::shared_ptr<ui::Label>& windDirectionLabel() const { return windDirectionLabel_; }
    const std::shared_ptr<ui::Label>& windSpeedLabel() const { return windSpeedLabel_; }
    const std::shared_ptr<ui::Label>& windSpeedUnitLabel() const { return windSpeedUnitLabel_; }
    const std::shared_ptr<ui::Label>& locationLabel() const { return locationLabel_; }
    const std::shared_ptr<ui::Label>& sunsetSunriseLabel() const { return sunsetSunriseLabel_; }

private:
    std::shared_ptr<KVWeatherForecast> weather_;
    std::shared_ptr<ui::ImageView> backgroundImageView_, conditionImageView_, windDirectionImageView_,
        sunsetSunriseImageView_;
    std::shared_ptr<ui::Label> temperatureLabel_, windDirectionLabel_, windSpeedLabel_, windSpeedUnitLabel_,
        locationLabel_, sunsetSunriseLabel_;
    std::int32_t magneticHeading_ = 0;
    platform::ObserverBag observers_;
};
