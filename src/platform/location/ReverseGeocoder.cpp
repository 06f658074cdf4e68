/*
 * Looks up the place name of a coordinate over HTTP and hands it to a completion on the main loop.
 * A lookup first tries a process-wide cache; otherwise it reserves a request slot, waits for it,
 * asks in the background and posts the answer back, where it is cached and delivered. A generation
 * counter ties a lookup to its geocoder: a newer lookup, a cancel or the end of the geocoder makes
 * the older completion stay silent.
 */
#include "platform/location/ReverseGeocoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/Config.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"

namespace platform {

namespace {

struct GeocoderFactory {
    std::mutex mutex;
    ReverseGeocoder::Factory factory;
};

// The object is never deleted, so code that still runs while the process exits finds the mutex and
// the factory in place. The shared cache below is held in the same way.
GeocoderFactory& geocoderFactory() {
    static GeocoderFactory* f = new GeocoderFactory;
    return *f;
}

// Shared by every geocoder of the process: the service's limits are per client, not per lookup.
struct GeocoderShared {
    struct Entry {
        std::optional<Placemark> place;
        double at = 0;
    };
    std::mutex mutex;
    std::map<std::string, Entry> answers;  // "<base> <lat>,<lon>" as asked
    double nextRequestAt = 0;              // the loop's clock, seconds
};

GeocoderShared& geocoderShared() {
    static GeocoderShared* s = new GeocoderShared;
    return *s;
}

// The order of the keys is the order of preference: an address with both a town and a village
// answers the town. Missing, empty and non-text values are passed over, and the result is empty if
// none fits.
std::string geocoderText(const Value& address, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (const std::string* s = address[k].asString(); s && !s->empty()) return *s;
    return {};
}

}  // namespace

std::shared_ptr<ReverseGeocoder> ReverseGeocoder::create() {
    Factory f;
    {
        // The factory is copied under the lock and called outside it, so one that itself calls
        // setFactory does not deadlock.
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

// An answer without an address dictionary counts as a failure. One that has it gives a placemark
// even if some or all of its names are empty.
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

void HttpReverseGeocoder::clearCache() {
    auto& shared = geocoderShared();
    std::lock_guard l(shared.mutex);
    shared.answers.clear();
    shared.nextRequestAt = 0;
}

void HttpReverseGeocoder::reverseGeocode(double latitude, double longitude, Completion completion) {
    // Raising the counter silences an earlier lookup of this geocoder. The work in flight keeps
    // its own number and a weak pointer to the counter, and compares the two before it calls back.
    const int generation = ++*generation_;
    std::weak_ptr<int> alive = generation_;
    // Two decimals are about 1.1 km of latitude, so nearby positions share one cache entry:
    // 48.1173 and 48.1211 are both asked as 48.12. A coordinate that is not finite is asked as 0.
    auto round2 = [](double v) { return std::isfinite(v) ? std::round(v * 100.0) / 100.0 : 0.0; };
    char query[96];
    std::snprintf(query, sizeof query, "/reverse?format=jsonv2&lat=%.2f&lon=%.2f&zoom=10", round2(latitude),
                  round2(longitude));
    const std::string address = baseUrl_ + query;
    const std::string key = baseUrl_ + " " + query;
    auto& shared = geocoderShared();
    const double now = MainLoop::main().now();
    double wait = 0;
    {
        std::lock_guard l(shared.mutex);
        if (auto it = shared.answers.find(key); it != shared.answers.end()) {
            // Failures are cached as well, under their own lifetime, so a place that gave no
            // answer is not asked again at each call.
            const double keep = it->second.place ? kPlaceCacheSeconds : kFailureCacheSeconds;
            if (now >= it->second.at && now - it->second.at < keep) {
                // A cached answer is posted like one from the network, and the same generation
                // check lets a cancel still stop it.
                MainLoop::main().post([alive, generation, completion, place = it->second.place] {
                    auto current = alive.lock();
                    if (current && *current == generation && completion) completion(place);
                });
                return;
            }
            shared.answers.erase(it);
        }
        // The next free slot; a clock set back (tests) waits no longer than one interval.
        wait = std::clamp(shared.nextRequestAt - now, 0.0, kSecondsBetweenRequests);
        // The slot is reserved under the same lock as the cache lookup, so two lookups cannot take
        // the same one. It stays taken even if this lookup is cancelled while it waits.
        shared.nextRequestAt = now + wait + kSecondsBetweenRequests;
    }
    auto ask = [address, key, alive, generation, completion = std::move(completion)] {
        if (auto current = alive.lock(); !current || *current != generation) return;  // cancelled meanwhile
        runInBackground([address, key, alive, generation, completion] {
            std::optional<Placemark> place;
            // An address that is neither encrypted nor loopback is never requested; the lookup
            // ends with no place, which is cached like any other failure.
            if (url::isEncryptedOrLoopback(address)) {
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
            // The answer is cached before the generation check, so a cancelled lookup still spares
            // the service a repeat. The inner block frees the mutex before the completion runs,
            // which may therefore start another lookup.
            MainLoop::main().post([key, alive, generation, completion, place] {
                {
                    auto& shared = geocoderShared();
                    std::lock_guard l(shared.mutex);
                    if (shared.answers.size() >= 1024) shared.answers.clear();  // a day's rides hold far fewer
                    shared.answers[key] = {place, MainLoop::main().now()};
                }
                auto current = alive.lock();
                if (!current || *current != generation) return;  // cancelled or replaced
                if (completion) completion(place);
            });
        });
    };
    if (wait > 0)
        MainLoop::main().callAfter(wait, std::move(ask));
    else
        ask();
}

// Nothing is interrupted: a waiting lookup ends before its request, and one already under way runs
// to its end without calling back.
void HttpReverseGeocoder::cancel() { ++*generation_; }

}  // namespace platform
