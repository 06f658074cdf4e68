/*
 * Runs a local HTTP server with three handlers: one trades a name and password for a token pair,
 * one takes status updates signed with such a pair, one shortens links. Each handler first lets
 * misbehave() answer in its place, then takes mutex_ and checks the request before it records
 * anything. The handlers run on the server's threads while the test reads results and changes
 * settings from its own, so both sides go through that mutex. The held calls have a lock of their
 * own in held_.
 */
#include "FakeMicroblogService.h"

#include "platform/net/Url.h"
#include "platform/social/OAuth1.h"

namespace testsupport {

// The handlers capture this, so the object must stay alive until the server has stopped.
FakeMicroblogService::FakeMicroblogService(Account account) : account_(std::move(account)) {
    server_.server().Post("/oauth/access_token", [this](const httplib::Request& req, httplib::Response& res) {
        // Called before the lock is taken: misbehave() locks mutex_ itself, and a std::mutex must
        // not be locked twice by one thread.
        if (misbehave(res)) return;
        const auto form = platform::url::parseQuery(req.body);
        std::lock_guard l(mutex_);
        // No token exists yet at this step, so the token's part of the signing key is empty.
        if (!signatureValid(req, "")) {
            res.status = 401;
            return;
        }
        if (platform::url::queryValue(form, "x_auth_mode").value_or("") != "client_auth" ||
            platform::url::queryValue(form, "x_auth_username").value_or("") != account_.username ||
            platform::url::queryValue(form, "x_auth_password").value_or("") != account_.password) {
            res.status = 401;
            return;
        }
        // Pairs are numbered from 1 and never removed, so a second login adds "token-key-2" and
        // the first pair goes on working.
        const std::string n = std::to_string(tokens_.size() + 1);
        tokens_.emplace_back("token-key-" + n, "token-secret-" + n);
        res.set_content(platform::url::formEncode({{"oauth_token", tokens_.back().first},
                                                   {"oauth_token_secret", tokens_.back().second}}),
                        "application/x-www-form-urlencoded");
    });
    server_.server().Post("/1.1/statuses/update.json", [this](const httplib::Request& req, httplib::Response& res) {
        if (misbehave(res)) return;
        const auto form = platform::url::parseQuery(req.body);
        std::lock_guard l(mutex_);
        const std::string token = platform::url::queryValue(platform::oauth1::parseAuthorizationHeader(
                                                                 req.get_header_value("Authorization")),
                                                             "oauth_token")
                                      .value_or("");
        // An unknown token leaves the secret empty and is refused before the signature is looked
        // at, so it does not add to badSignatures_.
        std::string secret;
        for (const auto& [k, s] : tokens_)
            if (k == token) secret = s;
        if (secret.empty() || !signatureValid(req, secret)) {
            res.status = 401;
            return;
        }
        // Works once and only for a correctly signed update: a request refused above leaves it
        // armed, and the status text of the failed one is not kept.
        if (failNext_) {
            res.status = failNext_;
            failNext_ = 0;
            return;
        }
        statuses_.push_back(platform::url::queryValue(form, "status").value_or(""));
        res.set_content(R"({"id_str": ")" + std::to_string(statuses_.size()) + R"("})", "application/json");
    });
    server_.server().Get("/v3/shorten", [this](const httplib::Request& req, httplib::Response& res) {
        if (misbehave(res)) return;
        std::lock_guard l(mutex_);
        // A wrong login or key gets the same 500 as a shortener that is down.
        if (shortenerDown_ || req.get_param_value("login") != account_.bitlyLogin ||
            req.get_param_value("apiKey") != account_.bitlyApiKey) {
            res.status = 500;
            return;
        }
        shortened_.push_back(req.get_param_value("longUrl"));
        // The number is the entry's place in shortened_, counted from 1, so the same long address
        // asked for twice gets two short ones.
        res.set_content("http://sho.rt/" + std::to_string(shortened_.size()) + "\n", "text/plain");
    });
}

// Members are destroyed in reverse order, held_ and mutex_ before server_, so the server's threads
// must be finished before that begins.
FakeMicroblogService::~FakeMicroblogService() { stop(); }

void FakeMicroblogService::stop() {
    held_.stopping(true);
    server_.stop();
    held_.stopping(false);
}

bool FakeMicroblogService::misbehave(httplib::Response& res) {
    // Waits without holding mutex_, so the test can still read results and change settings
    // meanwhile. A call let go to be answered as usual goes on to the status check below and meets
    // the value set by then.
    if (held_.holdIfAsked()) {
        res.status = 503;  // long after the caller gave up
        return true;
    }
    std::lock_guard l(mutex_);
    if (everyCallStatus_ == 0) return false;
    res.status = everyCallStatus_;
    return true;
}

void FakeMicroblogService::answerEveryCallWith(int status) {
    std::lock_guard l(mutex_);
    everyCallStatus_ = status;
}

// Affects later logins only; token pairs already issued stay valid.
void FakeMicroblogService::changePassword(std::string password) {
    std::lock_guard l(mutex_);
    account_.password = std::move(password);
}

// Signs the request again from its method, address, header and form fields, and compares the
// result with the signature sent. The caller must hold mutex_, since this reads account_ and
// changes badSignatures_.
bool FakeMicroblogService::signatureValid(const httplib::Request& req, const std::string& tokenSecret) {
    const auto header = platform::oauth1::parseAuthorizationHeader(req.get_header_value("Authorization"));
    const auto given = platform::url::queryValue(header, "oauth_signature");
    // A missing signature or a foreign consumer key counts as a bad signature too.
    if (!given || platform::url::queryValue(header, "oauth_consumer_key").value_or("") != account_.consumerKey) {
        ++badSignatures_;
        return false;
    }
    // The Host header carries the host and port the client called, so the address matches the one
    // it signed whatever port the server got.
    const std::string address = "http://" + req.get_header_value("Host") + req.path;
    const std::string expected = platform::oauth1::hmacSha1Signature(
        platform::oauth1::signatureBaseString(req.method, address, header, platform::url::parseQuery(req.body)),
        account_.consumerSecret, tokenSecret);
    if (expected != *given) ++badSignatures_;
    return expected == *given;
}

std::vector<std::string> FakeMicroblogService::statuses() const {
    std::lock_guard l(mutex_);
    return statuses_;
}

std::vector<std::string> FakeMicroblogService::shortened() const {
    std::lock_guard l(mutex_);
    return shortened_;
}

int FakeMicroblogService::tokensIssued() const {
    std::lock_guard l(mutex_);
    return static_cast<int>(tokens_.size());
}

int FakeMicroblogService::badSignatures() const {
    std::lock_guard l(mutex_);
    return badSignatures_;
}

// Passing 0 disarms a failure that has not been used yet.
void FakeMicroblogService::failNextStatus(int status) {
    std::lock_guard l(mutex_);
    failNext_ = status;
}

void FakeMicroblogService::setShortenerDown(bool down) {
    std::lock_guard l(mutex_);
    shortenerDown_ = down;
}

}  // namespace testsupport
