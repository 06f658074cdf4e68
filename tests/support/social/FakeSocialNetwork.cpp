/*
 * Serves a graph interface from a local server and makes up the addresses a login page would send
 * the rider back to. The set tokens_ ties the two together: approve(), the token exchange and
 * addValidToken() fill it, revokeToken() takes from it, and the graph handler refuses a request
 * whose token is not in it. Accepted posts are kept for the test to inspect. Server threads and
 * the test share this state, so it is used under mutex_, while waiting calls are managed by held_.
 */
#include "FakeSocialNetwork.h"

#include "platform/Json.h"

namespace testsupport {

namespace {

// Joins query and form fields into one list. A form field whose name is already among the
// request's parameters is skipped, so with "a=1" there and "a=2" in the body only "a=1" remains.
platform::url::QueryItems socialItemsOf(const httplib::Request& req) {
    platform::url::QueryItems items;
    for (const auto& [k, v] : req.params) items.emplace_back(k, v);
    // Compares only the start of the header, so a type followed by "; charset=utf-8" still counts
    // as a form.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        for (auto& item : platform::url::parseQuery(req.body))
            if (!req.params.count(item.first)) items.push_back(std::move(item));
    return items;
}

void socialAnswer(httplib::Response& res, int status, const platform::Value& body) {
    res.status = status;
    res.set_content(platform::json::dump(body), "application/json");
}

// Built on first use and then shared; C++ initialises a local static once even when several server
// threads arrive together.
const platform::Value& socialInvalidToken() {
    static const platform::Value v = platform::Dictionary{
        {"error", platform::Dictionary{{"message", "Error validating access token"}, {"type", "OAuthException"}, {"code", 190}}}};
    return v;
}

}  // namespace

FakeSocialNetwork::FakeSocialNetwork() {
    // Fixed text that ignores misbehave(): the rider's decision comes from approve() or deny(),
    // not from this page.
    server_.server().Get("/dialog/oauth", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>log in</html>", "text/html");
    });
    server_.server().Get("/oauth/access_token", [this](const httplib::Request& req, httplib::Response& res) {
        if (misbehave(res)) return;
        const auto items = socialItemsOf(req);
        const std::string old = platform::url::queryValue(items, "fb_exchange_token").value_or("");
        std::lock_guard l(mutex_);
        if (platform::url::queryValue(items, "grant_type").value_or("") != "fb_exchange_token" || !tokens_.count(old))
            return socialAnswer(res, 400, socialInvalidToken());
        // The counter is shared with approve(), so after a first login with "token-1" the first
        // exchange gives "extended-2". The old token stays valid.
        const std::string fresh = "extended-" + std::to_string(++issued_);
        tokens_.insert(fresh);
        ++extensions_;
        // The lifetime is in seconds: 60 * 24 * 3600 = 5,184,000, which is 60 days.
        socialAnswer(res, 200, platform::Dictionary{{"access_token", fresh}, {"expires_in", 60 * 24 * 3600}});
    });
    auto graph = [this](const httplib::Request& req, httplib::Response& res) {
        if (misbehave(res)) return;
        auto items = socialItemsOf(req);
        const std::string token = platform::url::queryValue(items, "access_token").value_or("");
        // The token is kept apart in the post, so a test can compare the remaining parameters
        // without knowing it.
        std::erase_if(items, [](const auto& item) { return item.first == "access_token"; });
        // Drops the leading slash, so "/me/friends" becomes "me/friends"; the route patterns below
        // guarantee at least one character after it.
        const std::string path = req.path.substr(1);
        std::lock_guard l(mutex_);
        if (!tokens_.count(token)) return socialAnswer(res, 400, socialInvalidToken());
        if (req.method == "POST") {
            posts_.push_back({path, items, token});
            // The post is already stored, so the first one is answered with "post-1".
            return socialAnswer(res, 200, platform::Dictionary{{"id", "post-" + std::to_string(posts_.size())}});
        }
        if (path == "me/friends")
            return socialAnswer(res, 200, platform::Dictionary{{"data", platform::Array{platform::Dictionary{{"id", "7"}, {"name", "Ada"}}}}});
        // Any other path read with a valid token gets this same profile, not just "me".
        socialAnswer(res, 200, platform::Dictionary{{"id", "1"}, {"name", "Rider"}, {"email", "rider@example.org"}});
    };
    // These patterns match nearly every path, and the server takes the first route that fits, so
    // they must be registered after the two specific ones above.
    server_.server().Get(R"(/(.+))", graph);
    server_.server().Post(R"(/(.+))", graph);
}

// Stops the server while the mutex, the tokens and the held calls its handlers use still exist.
FakeSocialNetwork::~FakeSocialNetwork() { stop(); }

void FakeSocialNetwork::stop() {
    held_.stopping(true);
    server_.stop();
    held_.stopping(false);
}

// A held call that is let go late gets a bare 503, while a status set for every call comes with a
// JSON error body. The wait happens before mutex_ is taken, so the test is not blocked by it.
bool FakeSocialNetwork::misbehave(httplib::Response& res) {
    if (held_.holdIfAsked()) {
        res.status = 503;  // long after the caller gave up
        return true;
    }
    std::lock_guard l(mutex_);
    if (everyCallStatus_ == 0) return false;
    socialAnswer(res, everyCallStatus_,
                 platform::Dictionary{{"error", platform::Dictionary{{"message", "Failed"}, {"code", 1}}}});
    return true;
}

void FakeSocialNetwork::answerEveryCallWith(int status) {
    std::lock_guard l(mutex_);
    everyCallStatus_ = status;
}

// An address that cannot be parsed and a missing item both give an empty string.
std::string FakeSocialNetwork::loginParameter(const std::string& opened, const std::string& name) {
    auto parts = platform::url::parse(opened);
    if (!parts) return {};
    return platform::url::queryValue(platform::url::parseQuery(parts->query), name).value_or("");
}

// Makes the token valid before the address is returned, so the program can use it at once. The
// token travels after "#", the permissions are joined as "a,b", and the login page's "state" is
// handed back unchanged. The lifetime loses its fraction: 3600.9 is sent as 3600.
std::string FakeSocialNetwork::approve(const std::string& opened, const std::vector<std::string>& granted,
                                       double expiresIn) {
    std::string token;
    {
        std::lock_guard l(mutex_);
        token = "token-" + std::to_string(++issued_);
        tokens_.insert(token);
    }
    std::string scopes;
    for (const auto& g : granted) scopes += (scopes.empty() ? "" : ",") + g;
    return loginParameter(opened, "redirect_uri") + "#" +
           platform::url::formEncode({{"access_token", token},
                                      {"expires_in", std::to_string(static_cast<long long>(expiresIn))},
                                      {"granted_scopes", scopes},
                                      {"state", loginParameter(opened, "state")}});
}

// Unlike an approval, the answer follows "?" as a query, and no token is issued.
std::string FakeSocialNetwork::deny(const std::string& opened) {
    return loginParameter(opened, "redirect_uri") + "?" +
           platform::url::formEncode({{"error", "access_denied"},
                                      {"error_reason", "user_denied"},
                                      {"state", loginParameter(opened, "state")}});
}

void FakeSocialNetwork::addValidToken(const std::string& token) {
    std::lock_guard l(mutex_);
    tokens_.insert(token);
}

// Later requests with this token get the invalid-token answer; a token that is not in the set
// changes nothing.
void FakeSocialNetwork::revokeToken(const std::string& token) {
    std::lock_guard l(mutex_);
    tokens_.erase(token);
}

std::vector<FakeSocialNetwork::Post> FakeSocialNetwork::posts() const {
    std::lock_guard l(mutex_);
    return posts_;
}

int FakeSocialNetwork::extensions() const {
    std::lock_guard l(mutex_);
    return extensions_;
}

}  // namespace testsupport
