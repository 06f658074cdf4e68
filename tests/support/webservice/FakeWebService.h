#pragma once
// A stand-in for the maker's web service, written from what the application's requests and
// answers are: cpp-httplib on 127.0.0.1 (an ephemeral port unless one is asked for), every
// path below "/webapps/services"; the pages of the maker's web site that the application
// shows (the terms of service), at the root of the same address; and the voice packs of the
// maker's asset server, below "/voices" of the same address (assetBaseUrl).
//
// It checks the signing headers of every request to the service (X-App-Key, X-App-Version, X-Date and the
// X-Auth-Token recomputed from key, secret and date) and refuses a wrong one with 403; bodies
// sent with "Content-Encoding: deflate" arrive inflated; it keeps users, rides, routes and
// settings in memory, ties a login to the following requests by a session cookie (a request
// that needs one and has none gets 401 with a challenge, which makes the client log in), and
// records every request. Tests script statuses, delays and dropped connections per request.
//
// Later features add their endpoints with route(), each group in a file of its own; the tool in
// tools/ runs the same service by hand.
#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Value.h"

// The packs the build recorded (cmake/Voices.cmake).
#ifndef FENNOWLARK_VOICE_PACKS_DIR
#define FENNOWLARK_VOICE_PACKS_DIR ""
#endif

namespace testsupport {

class FakeWebService {
public:
    static constexpr const char* kBasePath = "/webapps/services";

    struct Options {
        std::string appSecret = "test-secret";
        // Application keys accepted; empty: any.
        std::set<std::string> appKeys;
        // What is kept of the requests for requests(): tests read every one, whole (0: no
        // limit); a service run by hand keeps only the newest, with the start of their bodies.
        std::size_t maxKeptRequests = 0;
        std::size_t maxKeptBodyBytes = 0;
        // The voice packs served as the asset server's, "<system name>_v<version>.zip" each;
        // empty: none.
        std::string voicePacksFolder = FENNOWLARK_VOICE_PACKS_DIR;
    };

    struct User {
        std::uint64_t id = 0;
        std::string email;
        std::string password;
        std::string facebookToken;  // a social-network login with this token finds the user
        std::string firstName;
        std::string lastName;
        double height = 1.8;  // metres
        double weight = 75;   // kilograms
        std::string gender = "M";
        std::optional<std::int64_t> birthday;  // milliseconds since 1970
        bool myFitnessPalConnected = false;

        static User withLogin(std::string email, std::string password) {
            User u;
            u.email = std::move(email);
            u.password = std::move(password);
            return u;
        }
    };

    // Everything the service keeps. Handlers reach it under the service's lock.
    struct Store {
        std::map<std::uint64_t, User> users;
        std::map<std::int64_t, platform::Value> rides;  // server id -> ride object
        std::map<std::string, platform::Value> routes;  // server id -> route object
        platform::Value settings;                       // the "/settings/apps" answer
        platform::Value notifications = platform::Array{};  // news items of the "me" answers
        std::vector<platform::Value> appEvents;         // bodies of "/appevents/report"
        std::uint64_t nextUserId = 1000;
        std::int64_t nextRideId = 5000;
        // Photos, body weights and places (FakeWebServiceRides.cpp, FakeWebServiceRoutes.cpp).
        std::map<std::int64_t, platform::Value> assets;  // asset id -> fields and file size
        std::int64_t nextAssetId = 9000;
        std::vector<platform::Value> bodyMeasurements;  // bodies received, with "userId"
        platform::Value places = platform::Array{};     // the place search's names
        // Competitions and training plans (FakeWebServiceGoals.cpp).
        platform::Value competitions = platform::Array{};    // competition objects with their "ranking"
        platform::Value segments = platform::Dictionary{};   // ride server id -> segment list
        platform::Value friends = platform::Dictionary{};    // user id -> user list
        platform::Value trainingPlans = platform::Array{};   // the active-plans answer's plans
        platform::Value trainingActivities = platform::Array{};
        platform::Value planCategories = platform::Array{};  // the catalogue answer's categories
        std::uint64_t nextCompetitionId = 7000;
        // The web site's terms page ("/in-app/iphone/<identifier with _>/terms"); empty: a
        // page of its own (FakeWebServiceSite.cpp).
        std::string termsPage;
    };

    struct Received {
        std::string method;
        std::string path;  // below kBasePath
        httplib::Headers headers;
        std::string body;          // inflated when it came deflated (for paths with an endpoint)
        long contentLength = -1;   // as sent (the compressed size for a deflated body)
        bool signatureValid = false;
        int status = 0;            // what was answered (0: dropped)
        std::string header(const std::string& name) const {
            auto it = headers.find(name);
            return it == headers.end() ? std::string() : it->second;
        }
        platform::Value json() const;
    };

    // One scripted behaviour, used by the next matching request instead of its normal answer.
    struct Scripted {
        int status = 0;             // 0: answer normally (after the delay)
        std::string body;           // for a scripted status
        double delaySeconds = 0;    // before answering (a hung server: longer than the client waits)
        bool drop = false;          // close the connection without an answer
        bool dropAnswer = false;    // handle the request, then close without an answer
        std::vector<std::pair<std::string, std::string>> headers;

        static Scripted dropped() {
            Scripted s;
            s.drop = true;
            return s;
        }
        static Scripted handledThenDropped() {
            Scripted s;
            s.dropAnswer = true;
            return s;
        }
        static Scripted answered(int status, std::string body = {}) {
            Scripted s;
            s.status = status;
            s.body = std::move(body);
            return s;
        }
        // Waits, then answers normally (status 0) or with the status.
        static Scripted delayed(double seconds, int status = 0) {
            Scripted s;
            s.delaySeconds = seconds;
            s.status = status;
            return s;
        }
    };

    // What a handler sees and answers.
    struct Call {
        const httplib::Request& request;
        platform::Value body;          // the parsed JSON body (null when none, and for a form)
        std::optional<User> sessionUser;
        Store& store;
        int status = 200;
        platform::Value answer = platform::Dictionary{};
        std::vector<std::pair<std::string, std::string>> headers;
        std::string match(std::size_t i) const { return i < request.matches.size() ? request.matches[i].str() : ""; }
    };
    using Handler = std::function<void(Call&)>;

    FakeWebService();
    explicit FakeWebService(Options options);
    ~FakeWebService();
    FakeWebService(const FakeWebService&) = delete;
    FakeWebService& operator=(const FakeWebService&) = delete;

    // Binds 127.0.0.1 (port 0: a free one) and serves on a thread; answers the port, 0 on failure.
    int start(int port = 0);
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:PORT/webapps/services": the application's web-service base address.
    std::string baseUrl() const;
    // "http://127.0.0.1:PORT": the maker's web-site address ("productHomepageUrl").
    std::string siteUrl() const;
    // "http://127.0.0.1:PORT/": the asset server's base address ("vfbVoicesBaseUrl"). A full
    // pack ("voices/ios<suffix>/<name>/<name>_v<version>.zip") is the folder's pack of that
    // version; an update step ("..._u<v>_<v+1>.zip") is answered with the newest pack of the
    // voice when that is at least version v+1, as it brings every word of the newer version.
    std::string assetBaseUrl() const;

    // An endpoint below kBasePath ("/users/(\\d+)"); `needsSession`: answered 401 with a
    // challenge unless the request carries a logged-in session.
    void route(const std::string& method, const std::string& pathPattern, Handler handler, bool needsSession = false);

    // Seeds users, rides, routes, settings and news from a JSON file (see tools/webservice).
    bool loadData(const std::string& path, std::string* error = nullptr);
    bool loadDataJson(const platform::Value& data, std::string* error = nullptr);
    std::uint64_t addUser(User user);  // id 0: the next free one
    template <class F>
    auto withStore(F f) {
        std::lock_guard lock(mutex_);
        return f(store_);
    }

    // The next request for "METHOD /path" (below kBasePath; "*" for any) behaves as scripted.
    void script(const std::string& methodAndPath, Scripted scripted);
    void clearScripts();

    // Every request for "METHOD /path" (below kBasePath, the site's pages by their own path;
    // "*" for any) fails so until the rule is set back to None: answered 500 with an error
    // body, or accepted and held without an answer (the client's time limit ends its wait) until
    // the service stops or the rule changes. Scripts go first.
    enum class PathFailure { None, ServerError, NeverAnswers };
    void failPath(const std::string& methodAndPath, PathFailure failure);
    // Requests held unanswered at this moment.
    std::size_t heldRequests() const;

    std::vector<Received> requests() const;
    std::vector<Received> requestsTo(const std::string& path) const;
    std::size_t requestCount() const;
    void clearRequests();
    // Waits (real time) until `n` requests arrived.
    bool waitForRequests(std::size_t n, double seconds) const;

private:
    void installEndpoints();
    void installRideEndpoints();   // FakeWebServiceRides.cpp
    void installRouteEndpoints();  // FakeWebServiceRoutes.cpp
    void installLiveTrackingEndpoints();  // FakeWebServiceLiveTracking.cpp
    void installGoalEndpoints();  // FakeWebServiceGoals.cpp
    void installSitePages();      // FakeWebServiceSite.cpp
    void installAssetFiles();     // FakeWebServiceAssets.cpp
    std::optional<Scripted> takeScript(const std::string& method, const std::string& path);
    void finish(std::size_t index, int status);
    // The number the pre-routing step gave the request.
    static std::size_t requestIndex(const httplib::Request& req);
    bool signatureValid(const httplib::Request& req) const;
    std::optional<User> sessionUser(const httplib::Request& req);
    bool sleepUnlessStopping(double seconds);

    Options options_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    Store store_;
    std::map<std::string, std::uint64_t> sessions_;  // cookie value -> user id
    std::map<std::string, std::deque<Scripted>> scripts_;
    std::map<std::string, PathFailure> pathFailures_;
    std::uint64_t pathFailuresVersion_ = 0;  // a held request lets go when the rules change
    std::size_t held_ = 0;
    std::optional<PathFailure> pathFailure(const std::string& method, const std::string& path) const;
    std::set<std::size_t> dropAnswers_;  // requests whose answer is lost after handling
    std::vector<Received> received_;
    std::size_t firstIndex_ = 0;  // the number of the request received_ starts with
    Received* receivedAt(std::size_t index);  // under mutex_; null when no longer kept
    void keep(Received& r) const;
};

}  // namespace testsupport
