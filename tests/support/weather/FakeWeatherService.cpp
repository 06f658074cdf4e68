/*
 * Serves canned weather and place answers from a local server and remembers which keys and
 * positions were asked for. The weather answer is stored as finished text, so a test can set
 * either a value or any raw body, while the place is kept as a value and written out for each
 * request. Setters take effect from the next request that gets the lock; mutex_ guards them
 * against the server's threads.
 */
#include "FakeWeatherService.h"

#include <chrono>
#include <thread>

#include "platform/Json.h"

namespace testsupport {

FakeWeatherService::FakeWeatherService() {
    answer_ = platform::json::dump(observation(18.4, "partlycloudy"));
    place_ = platform::Dictionary{{"city", "Linz"}, {"state", "Upper Austria"}, {"country_code", "at"}};
    // The three groups are a key of exactly 16 lower-case hex digits, the latitude and the
    // longitude. A request of another shape does not reach this handler and so is not recorded.
    server_.server().Get(R"(/api/([0-9a-f]{16})/conditions/q/(-?[0-9.]+),(-?[0-9.]+)\.json)",
                         [this](const httplib::Request& req, httplib::Response& res) {
                             std::string body;
                             double delay;
                             {
                                 // Body and delay are copied under the lock, so a later setter
                                 // does not change a call already under way.
                                 std::lock_guard l(mutex_);
                                 keys_.push_back(req.matches[1].str());
                                 asked_.emplace_back(std::stod(req.matches[2].str()), std::stod(req.matches[3].str()));
                                 body = answer_;
                                 delay = delay_;
                                 // Checked after recording, so a refused call still shows up in
                                 // keysUsed() and positionsAsked(); it is answered without the
                                 // delay.
                                 if (down_) {
                                     res.status = 503;
                                     return;
                                 }
                             }
                             // Sleeps with the lock released, or a slow answer would block the
                             // test's setters and the other handlers.
                             if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
                             res.set_content(body, "application/json");
                         });
    server_.server().Get("/reverse", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard l(mutex_);
        if (down_) {
            res.status = 503;
            return;
        }
        res.set_content(platform::json::dump(platform::Dictionary{{"address", place_}}), "application/json");
    });
}

// Both temperatures come from the one argument: 18.4 gives 18.4 * 9 / 5 + 32 = 65.12. The wind is
// the same in every observation.
platform::Value FakeWeatherService::observation(double tempC, const std::string& icon, const std::string& humidity) {
    return platform::Dictionary{
        {"current_observation", platform::Dictionary{{"temp_c", tempC},
                                                     {"temp_f", tempC * 9.0 / 5.0 + 32.0},
                                                     {"wind_mph", 7.6},
                                                     {"wind_degrees", 250},
                                                     {"icon", icon},
                                                     {"relative_humidity", humidity}}}};
}

void FakeWeatherService::setAnswer(platform::Value answer) {
    std::lock_guard l(mutex_);
    answer_ = platform::json::dump(answer);
}

// The text is sent as it is, so it need not be valid JSON.
void FakeWeatherService::setRawAnswer(std::string body) {
    std::lock_guard l(mutex_);
    answer_ = std::move(body);
}

// Applies to weather answers only; zero or less means no wait.
void FakeWeatherService::setAnswerDelay(double seconds) {
    std::lock_guard l(mutex_);
    delay_ = seconds;
}

void FakeWeatherService::setPlace(platform::Value address) {
    std::lock_guard l(mutex_);
    place_ = std::move(address);
}

void FakeWeatherService::setDown(bool down) {
    std::lock_guard l(mutex_);
    down_ = down;
}

std::size_t FakeWeatherService::placeRequestCount() const {
    std::size_t n = 0;
    // The comparison adds 1 or 0. The count comes from the server's own list of requests, so
    // mutex_ is not needed here.
    for (const auto& r : server_.requests()) n += r.path == "/reverse";
    return n;
}

std::vector<std::pair<double, double>> FakeWeatherService::positionsAsked() const {
    std::lock_guard l(mutex_);
    return asked_;
}

// Runs parallel to positionsAsked(): entry i of both lists belongs to the same request.
std::vector<std::string> FakeWeatherService::keysUsed() const {
    std::lock_guard l(mutex_);
    return keys_;
}

}  // namespace testsupport
