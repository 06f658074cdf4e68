/*
 * Turns a place name into coordinates with one HTTP request, or through an installed factory's
 * geocoder. The request runs in the background, and its answer is posted to the main loop, where
 * the completion is called. A shared generation counter ties the two ends together: a new lookup
 * or cancel() raises it, and an answer carrying an older number is dropped.
 */
#include "platform/location/ForwardGeocoder.h"

#include <cstdlib>
#include <mutex>

#include "platform/Config.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"

namespace platform {

namespace {

struct ForwardGeocoderFactory {
    std::mutex mutex;
    ForwardGeocoder::Factory factory;
};

ForwardGeocoderFactory& forwardGeocoderFactory() {
    // Never deleted, so it can still be used while static objects are destroyed at exit.
    static ForwardGeocoderFactory* f = new ForwardGeocoderFactory;
    return *f;
}

// The service sends coordinates as texts; numbers are taken as well.
std::optional<double> coordinateIn(const Value& v) {
    if (const std::string* s = v.asString()) {
        char* end = nullptr;
        const double d = std::strtod(s->c_str(), &end);
        // No number at the start of the text, as in "" or "north", means no coordinate.
        if (end == s->c_str()) return std::nullopt;
        return d;
    }
    if (v.isNull()) return std::nullopt;
    return v.toDouble();
}

}  // namespace

std::shared_ptr<ForwardGeocoder> ForwardGeocoder::create() {
    Factory f;
    {
        std::lock_guard l(forwardGeocoderFactory().mutex);
        // Copied under the lock and called outside it, so a factory may itself call setFactory()
        // without a deadlock.
        f = forwardGeocoderFactory().factory;
    }
    if (f) return f();
    return std::make_shared<HttpForwardGeocoder>(Config::shared().value("reverseGeocoderBaseUrl"));
}

void ForwardGeocoder::setFactory(Factory factory) {
    std::lock_guard l(forwardGeocoderFactory().mutex);
    forwardGeocoderFactory().factory = std::move(factory);
}

// Trailing slashes go, since "/search" is appended with its own.
HttpForwardGeocoder::HttpForwardGeocoder(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
    while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

std::optional<std::vector<GeoPosition>> HttpForwardGeocoder::positionsFromAnswer(const std::string& body) {
    auto answer = json::parse(body);
    if (!answer || !answer->isArray()) return std::nullopt;
    std::vector<GeoPosition> found;
    for (const auto& place : *answer->asArray()) {
        auto lat = coordinateIn(place["lat"]);
        auto lon = coordinateIn(place["lon"]);
        // An entry with a missing or out-of-range coordinate is left out and the others stay; NaN
        // fails these comparisons too.
        if (lat && lon && *lat >= -90 && *lat <= 90 && *lon >= -180 && *lon <= 180) found.push_back({*lat, *lon});
    }
    return found;
}

void HttpForwardGeocoder::geocodeAddressString(const std::string& address, Completion completion) {
    // With two quick lookups numbered 1 and 2, the answer to 1 finds the counter at 2 and is
    // dropped.
    const int generation = ++*generation_;
    std::weak_ptr<int> alive = generation_;
    // The name is one encoded query value: it cannot add parameters or change the path.
    const std::string url = baseUrl_ + "/search?format=jsonv2&limit=5&q=" + url::percentEncode(address);
    runInBackground([url, alive, generation, completion = std::move(completion)] {
        std::optional<std::vector<GeoPosition>> found;
        // Without a base URL that starts with "http" nothing is sent, and the completion gets
        // nullopt as for a failed request.
        if (url.rfind("http", 0) == 0) {
            HttpRequest r;
            r.url = url;
            r.connectTimeout = kTimeoutSeconds;
            r.totalTimeout = kTimeoutSeconds;
            r.maxResponseBytes = 256 * 1024;
            r.setHeader("User-Agent", "fennowlark");
            HttpResponse response = HttpClient::perform(r);
            if (response.isSuccess()) found = positionsFromAnswer(response.body);
        }
        MainLoop::main().post([alive, generation, completion, found] {
            // The lock fails once the geocoder is destroyed. The counter is read here, on the main
            // thread, where it is also changed.
            auto current = alive.lock();
            if (!current || *current != generation) return;  // cancelled or replaced
            if (completion) completion(found);
        });
    });
}

// A request under way runs on to its end or timeout; its completion is not called.
void HttpForwardGeocoder::cancel() { ++*generation_; }

}  // namespace platform
