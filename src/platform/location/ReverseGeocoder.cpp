#include "platform/location/ReverseGeocoder.h"

#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/Config.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"

namespace platform {

namespace {

struct GeocoderFactory {
    std::mutex mutex;
    ReverseGeocoder::Factory factory;
};

GeocoderFactory& geocoderFactory() {
    static GeocoderFactory* f = new GeocoderFactory;
    return *f;
}

std::string geocoderText(const Value& address, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (const std::string* s = address[k].asString(); s && !s->empty()) return *s;
    return {};
}

}  // namespace

std::shared_ptr<ReverseGeocoder> ReverseGeocoder::create() {
    Factory f;
    {
        std::lock_guard l(geocoderFactory().mutex);
        f = geocoderFactory().factory;
    }
    if (f) return f();
    return std::make_shared<HttpReverseGeocoder>(Config::shared().value("reverseGeocoderBaseUrl"));
}

void ReverseGeocoder::setFactory(Factory factory) {
    std::lock_guard l(geocoderFactory().mutex);
    geocoderFactory().factory = std::move(factory);
}

HttpReverseGeocoder::HttpReverseGeocoder(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
    while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

std::optional<Placemark> HttpReverseGeocoder::placemarkFromAnswer(const std::string& body) {
    auto answer = json::parse(body);
    if (!answer) return std::nullopt;
    const Value& address = (*answer)["address"];
    if (!address.isDictionary()) return std::nullopt;
    Placemark p;
    p.locality = geocoderText(address, {"city", "town", "village", "hamlet"});
    p.subAdministrativeArea = geocoderText(address, {"county"});
    p.administrativeArea = geocoderText(address, {"state"});
    p.countryCode = geocoderText(address, {"country_code"});
    for (char& c : p.countryCode) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return p;
}

void HttpReverseGeocoder::reverseGeocode(double latitude, double longitude, Completion completion) {
    const int generation = ++*generation_;
    std::weak_ptr<int> alive = generation_;
    char query[96];
    std::snprintf(query, sizeof query, "/reverse?format=jsonv2&lat=%.6f&lon=%.6f&zoom=10", latitude, longitude);
    const std::string address = baseUrl_ + query;
    runInBackground([address, alive, generation, completion = std::move(completion)] {
        std::optional<Placemark> place;
        if (address.rfind("http", 0) == 0) {
            HttpRequest r;
            r.url = address;
            r.connectTimeout = kTimeoutSeconds;
            r.totalTimeout = kTimeoutSeconds;
            r.maxResponseBytes = 256 * 1024;
            r.setHeader("User-Agent", "fennowlark");
            r.setHeader("Accept-Language", "en");
            HttpResponse response = HttpClient::perform(r);
            if (response.isSuccess()) place = placemarkFromAnswer(response.body);
        }
        MainLoop::main().post([alive, generation, completion, place] {
            auto current = alive.lock();
            if (!current || *current != generation) return;  // cancelled or replaced
            if (completion) completion(place);
        });
    });
}

void HttpReverseGeocoder::cancel() { ++*generation_; }

}  // namespace platform
