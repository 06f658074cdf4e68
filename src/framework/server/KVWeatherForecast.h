#pragma once
// The weather for one place: the position it was asked for, the place's name and country from
// the reverse geocoder, and the current observation (null until one was parsed).
#include <memory>
#include <string>
#include <vector>

#include "framework/server/KVWeather.h"

struct KVWeatherCoordinates {
    double latitude = 0;
    double longitude = 0;
};

class KVWeatherForecast {
public:
    const KVWeatherCoordinates& coordinates() const { return coordinates_; }
    void setCoordinates(KVWeatherCoordinates v) { coordinates_ = v; }
    const std::string& locality() const { return locality_; }
    void setLocality(std::string v) { locality_ = std::move(v); }
    const std::string& countryCode() const { return countryCode_; }
    void setCountryCode(std::string v) { countryCode_ = std::move(v); }
    const std::shared_ptr<KVWeather>& currentWeather() const { return currentWeather_; }
    void setCurrentWeather(std::shared_ptr<KVWeather> v) { currentWeather_ = std::move(v); }
    // Declared for later forecasts; never filled.
    const std::vector<std::shared_ptr<KVWeather>>& forecast() const { return forecast_; }

private:
    KVWeatherCoordinates coordinates_;
    std::string locality_;
    std::string countryCode_;
    std::shared_ptr<KVWeather> currentWeather_;
    std::vector<std::shared_ptr<KVWeather>> forecast_;
};
