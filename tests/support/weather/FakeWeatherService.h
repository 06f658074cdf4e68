#pragma once
// A stand-in for the public weather service and the geocoding service on 127.0.0.1:
//  - GET /api/<16 hex digits>/conditions/q/<lat>,<lon>.json answers {"current_observation": ...}
//    in the service's format (temp_c, temp_f, wind_mph, wind_degrees, icon, relative_humidity),
//    or what a test set; every position asked for is kept.
//  - GET /reverse?format=jsonv2&lat=..&lon=.. answers {"address": {...}} (a test sets it).
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Value.h"
#include "../StandInServer.h"

namespace testsupport {

class FakeWeatherService {
public:
    FakeWeatherService();
    int start() { return server_.start(); }
    void stop() { server_.stop(); }
    std::string baseUrl() const { return server_.baseUrl(); }

    static platform::Value observation(double tempC, const std::string& icon, const std::string& humidity = "65%");
    // What the conditions answer is; a text that is no JSON is answered as it stands.
    void setAnswer(platform::Value answer);
    void setRawAnswer(std::string body);
    void setAnswerDelay(double seconds);
    void setPlace(platform::Value address);
    // Both services answer 503 (an outage) while set.
    void setDown(bool down);
    std::size_t placeRequestCount() const;

    std::vector<std::pair<double, double>> positionsAsked() const;
    std::vector<std::string> keysUsed() const;
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

private:
    StandInServer server_;
    mutable std::mutex mutex_;
    std::string answer_;
    double delay_ = 0;
    bool down_ = false;
    platform::Value place_;
    std::vector<std::pair<double, double>> asked_;
    std::vector<std::string> keys_;
};

}  // namespace testsupport
