/*
 * Answers HTTP requests on the loopback address in place of a web service, keeping users, sessions
 * and other data in memory and recording what arrives. A request first meets the pre-routing step,
 * which records and numbers it, checks its signature, then applies scripts and after them path
 * failures. What passes goes to an endpoint registered through route(), which looks up the
 * session, parses the JSON body and runs the handler on the store. The number travels in a request
 * header, so finish() can write the status to the right record even after older ones were dropped.
 * One mutex guards the shared state, and changed_ wakes delayed and held requests as well as
 * waiting tests.
 */
#include "FakeWebService.h"

#include "../StandInServer.h"

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/Crypto.h"
#include "platform/Json.h"

namespace testsupport {

namespace {

constexpr const char* kSessionCookie = "fwsession";
constexpr const char* kRequestIndex = "X-Stand-In-Index";  // carried from pre-routing to the handlers
// A form's own content type, kept aside: its body is read as it came and parsed by its handler.
constexpr const char* kFormContentType = "X-Stand-In-Form-Content-Type";
// Workers of the service: requests held unanswered (PathFailure::NeverAnswers) take one each.
constexpr std::size_t kWorkers = 24;

// Leaves out the birthday when none is set, so a client can tell "unknown" from a date. The keys
// are the ones readProfile() reads.
platform::Value userData(const FakeWebService::User& u) {
    platform::Value d = platform::Dictionary{};
    d.set("firstName", u.firstName);
    d.set("lastName", u.lastName);
    d.set("height", u.height);
    d.set("weight", u.weight);
    d.set("gender", u.gender);
    if (u.birthday) d.set("birthday", *u.birthday);
    return d;
}

// The profile fields of a user object (seed data, or the user data of a registration).
void readProfile(const platform::Value& v, FakeWebService::User& u) {
    // The names are overwritten in any case; the fields below only when present, so a new User
    // keeps its defaults (height 1.8, weight 75, gender "M") when the data is silent.
    u.firstName = v["firstName"].toString();
    u.lastName = v["lastName"].toString();
    if (v.contains("height")) u.height = v["height"].toDouble();
    if (v.contains("weight")) u.weight = v["weight"].toDouble();
    if (v.contains("gender")) u.gender = v["gender"].toString();
    if (v.contains("birthday")) u.birthday = v["birthday"].toInt();
}

FakeWebService::User userFromJson(const platform::Value& v) {
    FakeWebService::User u;
    // An id of 0 is not final: addUser() replaces it with the next free one.
    u.id = v["id"].toUInt();
    u.email = v["email"].toString();
    u.password = v["password"].toString();
    u.facebookToken = v["facebookToken"].toString();
    readProfile(v, u);
    u.myFitnessPalConnected = v["myFitnessPalConnected"].toBool();
    return u;
}

// Checks the form only, over the whole text: digits in the right places with dots, one space and
// colons. The pattern is static, so it is compiled once and not for each request.
bool dateTextValid(const std::string& d) {
    static const std::regex pattern(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2})");
    return std::regex_match(d, pattern);
}

}  // namespace

platform::Value FakeWebService::Received::json() const {
    // Text that does not parse gives a null value, not an error. That can also happen to a body
    // that keep() has cut short.
    auto v = platform::json::parse(body);
    return v ? *v : platform::Value();
}

FakeWebService::FakeWebService() : FakeWebService(Options{}) {}

FakeWebService::FakeWebService(Options options) : options_(std::move(options)) {
    server_.set_payload_max_length(kMaxRequestBodyBytes);
    // Every request is recorded and its signature checked before anything else.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        auto& headers = const_cast<httplib::Request&>(req).headers;
        dropStandInHeaders(headers);
        Received r;
        r.method = req.method;
        // Records, scripts and path rules use the path below the base:
        // "/webapps/services/auth/login" becomes "/auth/login". A path outside the base, such as a
        // site page, stays whole.
        r.path = req.path.rfind(kBasePath, 0) == 0 ? req.path.substr(std::string(kBasePath).size()) : req.path;
        r.headers = req.headers;
        r.body = req.body;
        keep(r);
        r.contentLength = contentLengthOf(req.headers).value_or(-1);
        // Only noted here. The refusal comes after the request is recorded, so tests also see
        // requests with a wrong signature.
        r.signatureValid = signatureValid(req);
        std::size_t index;
        {
            std::lock_guard lock(mutex_);
            // The number is the position counted over all requests since construction, not the
            // place in received_. With a limit of 3 and requests 0 to 2 kept, the next one gets 3;
            // one record is then dropped, firstIndex_ becomes 1, and request 3 is found at 3 - 1 =
            // 2.
            index = firstIndex_ + received_.size();
            received_.push_back(r);
            if (options_.maxKeptRequests > 0 && received_.size() > options_.maxKeptRequests) {
                const std::size_t drop = received_.size() - options_.maxKeptRequests;
                received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(drop));
                firstIndex_ += drop;
            }
        }
        changed_.notify_all();
        // Added after the headers were copied into the record, so tests do not see it among the
        // headers the client sent.
        headers.emplace(kRequestIndex, std::to_string(index));
        // The type is copied before the header is erased. The record keeps the original type, as
        // its headers were copied earlier.
        if (const std::string type = req.get_header_value("Content-Type"); type.rfind("multipart/", 0) == 0) {
            headers.erase("Content-Type");
            headers.emplace("Content-Type", "application/octet-stream");
            headers.emplace(kFormContentType, type);
        }

        // The web site's pages are read by anyone; only the service signs its requests.
        if (!r.signatureValid && req.path.rfind(kBasePath, 0) == 0) {
            // Refused before takeScript(), so a wrongly signed request uses up no script.
            res.status = 403;
            res.set_content(R"({"error":"invalid client app"})", "application/json");
            finish(index, 403);
            return httplib::Server::HandlerResponse::Handled;
        }
        // The delay comes first, then one outcome: drop wins over dropAnswer, and dropAnswer over
        // a status. A script with none of them only delays, and the request goes on to the path
        // rules and its endpoint.
        if (auto s = takeScript(req.method, r.path)) {
            if (s->delaySeconds > 0 && !sleepUnlessStopping(s->delaySeconds)) {
                // The wait was cut short because the service is stopping, so the worker is freed
                // with a 503 instead of the scripted outcome.
                res.status = 503;
                finish(index, 503);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (s->drop) {
                // Headers go out, then the connection closes before the promised body.
                res.set_content_provider(
                    64, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                finish(index, 0);
                return httplib::Server::HandlerResponse::Handled;
            }
            if (s->dropAnswer) {
                // Only marks the number here; the endpoint runs as usual, and route() discards the
                // answer once the handler has changed the store.
                std::lock_guard lock(mutex_);
                dropAnswers_.insert(index);
            } else if (s->status != 0) {
                res.status = s->status;
                for (auto& [k, v] : s->headers) res.set_header(k, v);
                res.set_content(s->body, "application/json");
                finish(index, s->status);
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        if (auto failure = pathFailure(req.method, r.path); failure == PathFailure::ServerError) {
            res.status = 500;
            res.set_content(R"({"error":"internal server error"})", "application/json");
            finish(index, 500);
            return httplib::Server::HandlerResponse::Handled;
        } else if (failure == PathFailure::NeverAnswers) {
            std::unique_lock lock(mutex_);
            ++held_;
            // The version is read under the same lock that the wait uses, so no rule change can
            // slip in between. Any call of failPath() raises it, even one for another path, and so
            // lets go of all requests held at that time.
            const std::uint64_t version = pathFailuresVersion_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return stopping_ || pathFailuresVersion_ != version; });
            --held_;
            // finish() takes the mutex itself, so it must be released before that call.
            lock.unlock();
            // Let go without an answer: the connection closes before the promised body.
            res.set_content_provider(64, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            finish(index, 0);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Requests held unanswered take a worker each: enough workers for the held ones of a test
    // and the answers that go on meanwhile.
    server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // cpp-httplib tries patterns in the order they were registered, so where two patterns match
    // the same path the earlier one answers.
    installEndpoints();
    installRideEndpoints();
    installRouteEndpoints();
    installLiveTrackingEndpoints();
    installGoalEndpoints();
    installSitePages();
    installAssetFiles();
}

// Handlers use this object's members, and a std::thread still joinable at its destruction ends the
// program, so serving has to end before the members go.
FakeWebService::~FakeWebService() { stop(); }

int FakeWebService::start(int port) {
    // A second start while serving changes nothing: it ignores the port asked for and answers the
    // current one.
    if (thread_.joinable()) return port_;
    {
        std::lock_guard lock(mutex_);
        // Without this reset, a service started again after stop() would cut short each scripted
        // delay and let go of held requests at once.
        stopping_ = false;
    }
    port_ = serveOnLoopback(server_, thread_, port);
    return port_;
}

void FakeWebService::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set and announced before the server is shut down: cpp-httplib waits for its workers when
        // it ends, and a worker may be asleep in a delay or holding a request.
        stopping_ = true;
    }
    changed_.notify_all();
    stopServing(server_, thread_);
}

std::string FakeWebService::baseUrl() const { return siteUrl() + kBasePath; }

std::string FakeWebService::siteUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string FakeWebService::assetBaseUrl() const { return siteUrl() + "/"; }

bool FakeWebService::sleepUnlessStopping(double seconds) {
    std::unique_lock lock(mutex_);
    // True when the full time passed, false when the service is stopping, at once if it already
    // was. The wait releases the mutex, so other requests are served meanwhile.
    return !changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

// The token must be the SHA-1 hex of key, secret and date, each set off by two hyphens: key K,
// secret S and date D give "--K--S--D--". The version header must be present but is not part of
// the hash. An empty key set accepts any key that is not empty.
bool FakeWebService::signatureValid(const httplib::Request& req) const {
    const std::string key = req.get_header_value("X-App-Key");
    const std::string date = req.get_header_value("X-Date");
    const std::string token = req.get_header_value("X-Auth-Token");
    if (key.empty() || req.get_header_value("X-App-Version").empty() || !dateTextValid(date)) return false;
    if (!options_.appKeys.empty() && !options_.appKeys.count(key)) return false;
    return token == platform::crypto::sha1Hex("--" + key + "--" + options_.appSecret + "--" + date + "--");
}

std::optional<FakeWebService::User> FakeWebService::sessionUser(const httplib::Request& req) {
    const std::string cookies = req.get_header_value("Cookie");
    const std::string prefix = std::string(kSessionCookie) + "=";
    std::lock_guard lock(mutex_);
    // The name must start the header or follow a space or semicolon: in "xfwsession=a;
    // fwsession=b" the first hit follows "x" and is skipped, and "b" is looked up. The search goes
    // on past values that are no known session.
    for (std::size_t at = cookies.find(prefix); at != std::string::npos; at = cookies.find(prefix, at + 1)) {
        if (at != 0 && cookies[at - 1] != ' ' && cookies[at - 1] != ';') continue;
        const std::size_t from = at + prefix.size();
        const std::string value = cookies.substr(from, cookies.find(';', from) - from);
        if (auto s = sessions_.find(value); s != sessions_.end())
            if (auto u = store_.users.find(s->second); u != store_.users.end()) return u->second;
    }
    return std::nullopt;
}

// Turns a request number into a place in received_. With firstIndex_ 10 and three records, 10 to
// 12 are found and others give null. The pointer holds only while the mutex does, since adding or
// clearing records can move them.
FakeWebService::Received* FakeWebService::receivedAt(std::size_t index) {
    if (index < firstIndex_ || index - firstIndex_ >= received_.size()) return nullptr;
    return &received_[index - firstIndex_];
}

// Cuts the recorded copy only; with a limit of 100, a body of 250 bytes keeps its first 100. The
// handler still gets the body whole.
void FakeWebService::keep(Received& r) const {
    if (options_.maxKeptBodyBytes > 0 && r.body.size() > options_.maxKeptBodyBytes) r.body.resize(options_.maxKeptBodyBytes);
}

std::size_t FakeWebService::requestIndex(const httplib::Request& req) {
    // Relies on the header from the pre-routing step: std::stoull throws on an empty text.
    return static_cast<std::size_t>(std::stoull(req.get_header_value(kRequestIndex)));
}

// Takes the mutex itself, so callers must not hold it. A request whose record is gone is passed
// over silently.
void FakeWebService::finish(std::size_t index, int status) {
    {
        std::lock_guard lock(mutex_);
        if (Received* r = receivedAt(index)) r->status = status;
    }
    changed_.notify_all();
}

void FakeWebService::route(const std::string& method, const std::string& pathPattern, Handler handler,
                           bool needsSession) {
    auto serve = [this, handler = std::move(handler), needsSession](const httplib::Request& req, httplib::Response& res) {
        // Set by the pre-routing step, which dropped any the client sent.
        const std::size_t index = requestIndex(req);
        {
            // The body is read after the pre-routing step.
            std::lock_guard lock(mutex_);
            // The record may have been cleared or pushed out by the limit since the pre-routing
            // step; the request is still answered.
            if (Received* r = receivedAt(index)) {
                r->body = req.body;
                keep(*r);
            }
        }
        // A copy of the user, taken before the lock below because sessionUser() locks too. A
        // handler that changes the user must do so in the store.
        std::optional<User> user = sessionUser(req);
        if (needsSession && !user) {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Session realm=\"webapps\"");
            finish(index, 401);
            return;
        }
        platform::Value body;
        // An empty body or a form leaves the value null for the handler. Other text has to be
        // JSON, or the answer is 406 and the handler does not run.
        if (!req.body.empty() && !req.has_header(kFormContentType)) {
            auto parsed = platform::json::parse(req.body);
            if (!parsed) {
                res.status = 406;
                finish(index, 406);
                return;
            }
            body = std::move(*parsed);
        }
        int status;
        {
            // The handler runs under this lock, which keeps each call's changes whole. The mutex
            // is not recursive, so a handler must not call methods that lock it, such as addUser()
            // or requests(); finish() waits until the block ends for the same reason.
            std::lock_guard lock(mutex_);
            Call call{req, std::move(body), std::move(user), store_, 200, platform::Dictionary{}, {}};
            handler(call);
            status = call.status;
            res.status = status;
            for (auto& [k, v] : call.headers) res.set_header(k, v);
            // A handler that sets only a failing status still sends its answer, an empty
            // dictionary by default. Only 204 goes out without a body.
            if (status != 204) res.set_content(platform::json::dump(call.answer), "application/json");
            // Erasing tells whether the request was marked and clears the mark in one step.
            if (dropAnswers_.erase(index)) {
                // Handled and kept, but the answer never arrives.
                res.body.clear();
                res.set_content_provider(
                    64, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
                status = 0;
            }
        }
        finish(index, status);
    };
    // The base path has no groups, so the first group of pathPattern is match(1) in the handler. A
    // method other than the four below registers nothing.
    const std::string pattern = std::string(kBasePath) + pathPattern;
    if (method == "GET") server_.Get(pattern, serve);
    else if (method == "POST") server_.Post(pattern, serve);
    else if (method == "PUT") server_.Put(pattern, serve);
    else if (method == "DELETE") server_.Delete(pattern, serve);
}

void FakeWebService::script(const std::string& methodAndPath, Scripted scripted) {
    std::lock_guard lock(mutex_);
    // Scripts for one key queue up: two for "POST /auth/login" shape the next two such requests,
    // in the order given.
    scripts_[methodAndPath].push_back(std::move(scripted));
}

void FakeWebService::clearScripts() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

void FakeWebService::failPath(const std::string& methodAndPath, PathFailure failure) {
    {
        std::lock_guard lock(mutex_);
        // None removes the rule instead of storing it, so the path falls back to a "*" rule if
        // there is one.
        if (failure == PathFailure::None) pathFailures_.erase(methodAndPath);
        else pathFailures_[methodAndPath] = failure;
        ++pathFailuresVersion_;
    }
    changed_.notify_all();
}

std::size_t FakeWebService::heldRequests() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::optional<FakeWebService::PathFailure> FakeWebService::pathFailure(const std::string& method,
                                                                      const std::string& path) const {
    std::lock_guard lock(mutex_);
    // A rule for the exact method and path wins over "*".
    for (const std::string& key : {method + " " + path, std::string("*")})
        if (auto it = pathFailures_.find(key); it != pathFailures_.end()) return it->second;
    return std::nullopt;
}

std::optional<FakeWebService::Scripted> FakeWebService::takeScript(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    for (const std::string& key : {method + " " + path, std::string("*")}) {
        auto it = scripts_.find(key);
        // Once the queue of the exact key is used up, the search goes on to "*". A script is
        // removed as it is taken, so it works once.
        if (it == scripts_.end() || it->second.empty()) continue;
        Scripted s = it->second.front();
        it->second.pop_front();
        return s;
    }
    return std::nullopt;
}

std::vector<FakeWebService::Received> FakeWebService::requests() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<FakeWebService::Received> FakeWebService::requestsTo(const std::string& path) const {
    std::vector<Received> out;
    for (auto& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

std::size_t FakeWebService::requestCount() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

void FakeWebService::clearRequests() {
    std::lock_guard lock(mutex_);
    // Numbering goes on instead of starting again: after four requests are cleared the next is
    // number 4, so a late finish() for an old request cannot write into a new record.
    firstIndex_ += received_.size();
    received_.clear();
}

bool FakeWebService::waitForRequests(std::size_t n, double seconds) const {
    std::unique_lock lock(mutex_);
    // Counts the records now kept, so clearRequests() starts the count anew. Arrived means
    // recorded: the answer may still be pending and its status 0.
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return received_.size() >= n; });
}

std::uint64_t FakeWebService::addUser(User user) {
    std::lock_guard lock(mutex_);
    // With the counter at 1000, a user with id 0 gets 1001. A given id of 2000 lifts the counter
    // to 2000, so later ids stay clear of it. A given id that is already taken replaces that user.
    if (user.id == 0) user.id = ++store_.nextUserId;
    store_.nextUserId = std::max(store_.nextUserId, user.id);
    const std::uint64_t id = user.id;
    store_.users[id] = std::move(user);
    return id;
}

bool FakeWebService::loadData(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string parseError;
    auto data = platform::json::parse(text.str(), &parseError);
    if (!data) {
        if (error) *error = path + ": " + parseError;
        return false;
    }
    return loadDataJson(*data, error);
}

bool FakeWebService::loadDataJson(const platform::Value& data, std::string* error) {
    if (!data.isDictionary()) {
        if (error) *error = "the data is not one JSON object";
        return false;
    }
    // Users are added before the lock is taken, because addUser() locks the same mutex.
    if (const platform::Array* users = data["users"].asArray())
        for (const auto& u : *users) addUser(userFromJson(u));
    std::lock_guard lock(mutex_);
    if (const platform::Array* rides = data["rides"].asArray())
        for (const auto& r : *rides) {
            // The fallback is worked out even when the ride has an id, so the counter rises for
            // each ride: from 5000, a ride without an id is stored under 5001. The next line lifts
            // the counter to any higher id given.
            const std::int64_t id = r["id"].toInt(++store_.nextRideId);
            store_.nextRideId = std::max(store_.nextRideId, id);
            store_.rides[id] = r;
        }
    // A route is keyed by its "id", or by "routeId" when it has none; a later route with the same
    // key replaces the earlier one.
    if (const platform::Array* routes = data["routes"].asArray())
        for (const auto& r : *routes) store_.routes[(r.contains("id") ? r["id"] : r["routeId"]).toString()] = r;
    // From here on a section replaces what the store held, without merging, and one that is absent
    // or of the wrong type leaves it alone. Settings are taken whatever their type.
    if (data["places"].isArray()) store_.places = data["places"];
    if (data.contains("settings")) store_.settings = data["settings"];
    if (data["notifications"].isArray()) store_.notifications = data["notifications"];
    if (data["competitions"].isArray()) store_.competitions = data["competitions"];
    if (data["termsPage"].isString()) store_.termsPage = data["termsPage"].toString();
    if (data["segments"].isDictionary()) store_.segments = data["segments"];
    if (data["friends"].isDictionary()) store_.friends = data["friends"];
    if (data["trainingPlans"].isArray()) store_.trainingPlans = data["trainingPlans"];
    if (data["trainingActivities"].isArray()) store_.trainingActivities = data["trainingActivities"];
    if (data["planCategories"].isArray()) store_.planCategories = data["planCategories"];
    return true;
}

// ---- the account, settings and application-event endpoints

void FakeWebService::installEndpoints() {
    // Defaults that seed data may replace. No lock is needed, as this runs in the constructor
    // before anything is served.
    store_.settings = platform::Dictionary{{"gpsLostTimeout", 30}, {"maxValidGpsAccuracy", 163},
                                           {"liveTracking", platform::Dictionary{{"updateInterval", 60},
                                                                                 {"maxNumberOfLocations", 100}}}};

    auto startSession = [this](Call& call, const User& u) {
        // 16 random bytes give a cookie value of 32 hex digits. Earlier sessions of the user stay
        // valid.
        const std::string value = platform::crypto::hex(platform::crypto::randomBytes(16));
        sessions_[value] = u.id;  // under the lock: handlers run under it
        call.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" + value + "; Path=/; HttpOnly");
        call.answer = platform::Dictionary{{"userId", u.id}};
    };
    route("POST", "/auth/login", [startSession](Call& call) {
        // The check for an empty email keeps users seeded without one from matching a login that
        // sends none.
        for (auto& [id, u] : call.store.users)
            if (!u.email.empty() && u.email == call.body["email"].toString() && u.password == call.body["password"].toString())
                return startSession(call, u);
        call.status = 402;
    });
    route("POST", "/auth/loginFb", [startSession](Call& call) {
        const std::string token = call.body["accessToken"].toString();
        for (auto& [id, u] : call.store.users)
            if (!token.empty() && u.facebookToken == token) return startSession(call, u);
        call.status = 402;
    });
    route("POST", "/auth/logout", [this](Call& call) {
        // Ends all sessions of the user, not just the one whose cookie came. Reading sessionUser
        // needs the session that the last argument demands.
        std::erase_if(sessions_, [&](const auto& s) { return s.second == call.sessionUser->id; });
    }, true);
    route("POST", "/auth/register", [](Call& call) {
        const std::string email = call.body["email"].toString();
        for (auto& [id, u] : call.store.users)
            if (u.email == email) {
                call.status = 406;
                return;
            }
        User u;
        // Registering opens no session: the answer carries the new id but no cookie, so the client
        // has to log in afterwards.
        u.id = ++call.store.nextUserId;
        u.email = email;
        u.password = call.body["password"].toString();
        readProfile(call.body["userData"], u);
        u.facebookToken = call.body["accessToken"].toString();
        call.answer = platform::Dictionary{{"userId", u.id}};
        call.store.users[u.id] = u;
    });
    route("POST", "/auth/checkUserExist", [](Call& call) {
        bool exists = false;
        // The "fbUserId" sent is compared with the service's own user id, and only for users that
        // have a token.
        for (auto& [id, u] : call.store.users)
            exists = exists || (call.body.contains("email") && u.email == call.body["email"].toString()) ||
                     (call.body.contains("fbUserId") && !u.facebookToken.empty() &&
                      std::to_string(u.id) == call.body["fbUserId"].toString());
        call.answer = platform::Dictionary{{"exists", exists}};
    });
    // Changes no password: a known email gets the normal 200, an unknown one 406.
    route("POST", "/auth/resetPassword", [](Call& call) {
        for (auto& [id, u] : call.store.users)
            if (u.email == call.body["email"].toString()) return;
        call.status = 406;
    });
    route("GET", R"(/users/(-?\d+))", [](Call& call) {
        // Users may read only themselves. The pattern also admits a minus sign, so a negative id
        // gets this 403 and not a 404 for an unmatched path.
        if (call.match(1) != std::to_string(call.sessionUser->id)) {
            call.status = 403;
            return;
        }
        const User& u = call.sessionUser.value();
        call.answer = platform::Dictionary{
            {"userData", userData(u)},
            {"userSettings", platform::Dictionary{{"myFitnessPalConnected", u.myFitnessPalConnected}}}};
    }, true);
    route("POST", R"(/users/(-?\d+))", [](Call& call) {
        if (call.match(1) != std::to_string(call.sessionUser->id)) {
            call.status = 403;
            return;
        }
        // Changes go to the stored user, since sessionUser is a copy that ends with the call.
        User& u = call.store.users[call.sessionUser->id];
        const platform::Value& b = call.body;
        if (b.contains("firstName")) u.firstName = b["firstName"].toString();
        if (b.contains("lastName")) u.lastName = b["lastName"].toString();
        u.height = b["height"].toDouble();
        u.weight = b["weight"].toDouble();
        u.gender = b["gender"].toString();
        const std::int64_t birthday = b["birthday"].toInt();
        // A birthday of 0 means none, so it clears the stored one.
        u.birthday = birthday ? std::optional<std::int64_t>(birthday) : std::nullopt;
    }, true);
    // Does not clash with the pattern for user ids above, which takes digits only.
    route("POST", "/users/me", [](Call& call) {
        call.answer = platform::Dictionary{{"notifications", call.store.notifications},
                                           {"routes", platform::Dictionary{{"bookmarked", platform::Array{}}}}};
    }, true);
    route("GET", "/apps/me", [](Call& call) {
        call.answer = platform::Dictionary{{"notifications", call.store.notifications}};
    });
    route("GET", "/settings/apps", [](Call& call) { call.answer = call.store.settings; });
    route("POST", "/appevents/report", [](Call& call) { call.store.appEvents.push_back(call.body); });
}

}  // namespace testsupport
