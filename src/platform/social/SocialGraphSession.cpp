/*
 * Drives the login, the token's extension and the graph requests of one session. Login state and
 * token change on the main thread, while the blocking HTTP exchanges run as jobs on the session's
 * serial queue and post their outcome back to the main loop. A login is tied to its answer by a
 * random state value, and an extension to its account by a count of logouts, so late answers can
 * be told apart from current ones. The token and its expiry sit behind a mutex because they may be
 * read from other threads.
 */
#include "platform/social/SocialGraphSession.h"

#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"

namespace platform::social {

namespace {

// A token without expiry lasts until this date (the year 4001).
constexpr double kDistantFutureSeconds = 64092211200.0;

// Shared by all sessions in the process, since the program has one way of opening addresses. The
// mutex guards both the opener and the last address.
struct GraphOpener {
    std::mutex mutex;
    std::function<bool(const std::string&)> open;
    std::string last;
};

GraphOpener& graphOpener() {
    // Allocated once and never deleted, so it can still be used while other static objects are
    // being destroyed at exit.
    static GraphOpener* o = new GraphOpener;
    return *o;
}

std::string graphJoin(std::string base, const std::string& path) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string p = path;
    while (!p.empty() && p.front() == '/') p.erase(p.begin());
    return base + "/" + p;
}

// A string goes out bare because json::dump would wrap it in quotes. Lists and dictionaries have
// no form encoding of their own and travel as JSON text inside one parameter.
std::string graphParamText(const Value& v) {
    if (v.isString()) return *v.asString();
    if (v.isBool()) return v.toBool() ? "true" : "false";
    if (v.isNumber()) return json::dump(v);
    return json::dump(v);
}

HttpRequest graphBaseRequest(const std::string& address, double limit) {
    HttpRequest r;
    r.url = address;
    r.connectTimeout = limit;
    r.stallTimeout = limit;
    r.totalTimeout = limit;
    // 4 << 20 is 4 MiB, the most an answer may hold.
    r.maxResponseBytes = 4 << 20;
    r.followRedirects = false;  // a redirect would carry the token elsewhere
    return r;
}

}  // namespace

std::shared_ptr<SocialGraphSession> SocialGraphSession::make(Options options,
                                                             std::weak_ptr<SocialGraphSessionDelegate> delegate) {
    // The constructor is private, out of std::make_shared's reach. The session must be owned by a
    // shared_ptr all the same, because its jobs find it again through weak_from_this().
    auto s = std::shared_ptr<SocialGraphSession>(new SocialGraphSession());
    s->config_ = std::move(options);
    s->delegate_ = std::move(delegate);
    s->queue_ = std::make_unique<SerialQueue>("social-graph");
    return s;
}

// Defined here, where SerialQueue is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
SocialGraphSession::~SocialGraphSession() = default;

void SocialGraphSession::setURLOpener(std::function<bool(const std::string&)> opener) {
    std::lock_guard l(graphOpener().mutex);
    graphOpener().open = std::move(opener);
}

std::string SocialGraphSession::lastOpenedURL() {
    std::lock_guard l(graphOpener().mutex);
    return graphOpener().last;
}

std::string SocialGraphSession::urlScheme() const { return "fb" + config_.appId + config_.urlSchemeSuffix; }

std::string SocialGraphSession::accessToken() const {
    std::lock_guard l(tokenMutex_);
    return token_;
}

void SocialGraphSession::setAccessToken(std::string token) {
    std::lock_guard l(tokenMutex_);
    token_ = std::move(token);
}

std::optional<Date> SocialGraphSession::expirationDate() const {
    std::lock_guard l(tokenMutex_);
    return expiration_;
}

void SocialGraphSession::setExpirationDate(std::optional<Date> date) {
    std::lock_guard l(tokenMutex_);
    expiration_ = date;
}

bool SocialGraphSession::isSessionValid() const {
    std::lock_guard l(tokenMutex_);
    // A token without a date counts as invalid, so a caller restoring a stored session has to set
    // both. Tokens without expiry carry the far-off date instead of none.
    return !token_.empty() && expiration_ && expiration_->secondsSince1970 > MainLoop::main().now();
}

bool SocialGraphSession::authorize(const std::vector<std::string>& permissions, std::string* unopened) {
    // Checked before anything changes, so a refused address leaves a login already under way as it
    // was.
    if (!url::isEncryptedOrLoopback(config_.dialogBaseUrl)) return false;
    std::string scope;
    for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
    // Each call makes a new state of 16 random bytes, 32 hex digits. It replaces that of an
    // earlier login, whose answer will then no longer match.
    pendingState_ = crypto::hex(crypto::randomBytes(16));
    const std::string separator = config_.dialogBaseUrl.find('?') == std::string::npos ? "?" : "&";
    const std::string address = config_.dialogBaseUrl + separator +
                                url::formEncode({{"client_id", config_.appId},
                                                 {"redirect_uri", redirectUri()},
                                                 {"response_type", "token,granted_scopes"},
                                                 {"scope", scope},
                                                 {"state", pendingState_},
                                                 {"display", "touch"}});
    std::function<bool(const std::string&)> open;
    {
        std::lock_guard l(graphOpener().mutex);
        graphOpener().last = address;
        // The opener is copied out and called without the lock. If it called lastOpenedURL() while
        // the lock was held, it would deadlock on this non-recursive mutex.
        open = graphOpener().open;
    }
    // Without an opener the login still counts as started and stays pending. When the opener
    // refuses, the state is cleared, so isAuthorizing() turns false again.
    if (open && !open(address)) {
        pendingState_.clear();
        if (unopened) *unopened = address;
        return false;
    }
    return true;
}

bool SocialGraphSession::handleOpenURL(const std::string& address) {
    auto parts = url::parse(address);
    // False means the address is not a login answer at all, so the caller may offer it elsewhere.
    // From here on the result is true, even when the answer is ignored.
    if (!parts || parts->scheme != urlScheme() || parts->host != "authorize") return false;
    url::QueryItems items = url::parseQuery(parts->fragment);
    for (auto& item : url::parseQuery(parts->query)) items.push_back(std::move(item));
    // Only the answer to the login this session started is taken.
    if (pendingState_.empty() || url::queryValue(items, "state").value_or("") != pendingState_) return true;
    // Used up before the delegate is called: the same address opened twice is taken once, and a
    // delegate that starts a new login from its callback keeps that login's state.
    pendingState_.clear();
    auto delegate = delegate_.lock();

    const std::string token = url::queryValue(items, "access_token").value_or("");
    if (token.empty()) {
        const std::string reason = url::queryValue(items, "error_reason").value_or("");
        if (delegate) delegate->fbDidNotLogin(reason == "user_denied");
        return true;
    }
    double expiresIn = 0;
    if (auto e = url::queryValue(items, "expires_in")) {
        // std::stod throws on text that is no number or is out of range. Such a value is treated
        // like a missing one, as no expiry.
        try {
            expiresIn = std::stod(*e);
        } catch (...) {
            expiresIn = 0;
        }
    }
    const double now = MainLoop::main().now();
    {
        std::lock_guard l(tokenMutex_);
        token_ = token;
        // With now at 1000, "3600" gives an expiry of 4600, while "0" gives the distant date.
        // Token and date change under one lock, so no reader pairs the new token with the old
        // date.
        expiration_ = Date{expiresIn > 0 ? now + expiresIn : kDistantFutureSeconds};
    }
    lastRefresh_ = now;
    granted_.clear();
    const std::string scopes = url::queryValue(items, "granted_scopes").value_or("");
    for (std::size_t from = 0; from < scopes.size();) {
        std::size_t to = scopes.find(',', from);
        if (to == std::string::npos) to = scopes.size();
        // Empty pieces are skipped: "a,,b" yields "a" and "b".
        if (to > from) granted_.push_back(scopes.substr(from, to - from));
        from = to + 1;
    }
    if (delegate) delegate->fbDidLogin();
    return true;
}

bool SocialGraphSession::shouldExtendAccessToken() const {
    // The setters leave lastRefresh_ alone, so a valid token restored through them is due for
    // extension at once. The extending_ flag keeps a second exchange from starting while one is
    // under way.
    return isSessionValid() && !extending_ && (!lastRefresh_ || MainLoop::main().now() - *lastRefresh_ > kExtendAfterSeconds);
}

void SocialGraphSession::extendAccessTokenIfNeeded() {
    if (!shouldExtendAccessToken()) return;
    const std::string address = graphJoin(config_.graphBaseUrl, "oauth/access_token");
    if (!url::isEncryptedOrLoopback(address)) return;
    extending_ = true;
    // Everything the job needs is copied here, on the main thread. The job itself never touches
    // the session's fields, and its weak pointer does not keep the session alive.
    const std::string token = accessToken();
    std::weak_ptr<SocialGraphSession> weak = weak_from_this();
    const std::string appId = config_.appId;
    const double limit = timeoutSeconds_;
    const std::uint64_t logouts = logouts_;
    queue_->async([weak, address, token, appId, limit, logouts] {
        HttpRequest r = graphBaseRequest(
            address + "?" +
            url::formEncode({{"grant_type", "fb_exchange_token"}, {"client_id", appId}, {"fb_exchange_token", token}}),
            limit);
        HttpResponse response = HttpClient::perform(r);
        // Stays empty when the exchange failed, the answer was no dictionary or it held no token;
        // extendFinished() reads the empty text as failure.
        std::string newToken;
        std::optional<double> expiresIn;
        if (response.isSuccess())
            if (auto answer = json::parse(response.body); answer && answer->isDictionary()) {
                newToken = (*answer)["access_token"].toString();
                if ((*answer)["expires_in"].isNumber()) expiresIn = (*answer)["expires_in"].toDouble();
            }
        MainLoop::main().post([weak, logouts, newToken, expiresIn] {
            if (auto self = weak.lock()) self->extendFinished(logouts, newToken, expiresIn);
        });
    });
}

void SocialGraphSession::extendFinished(std::uint64_t logouts, const std::string& token, std::optional<double> expiresIn) {
    // extending_ is left alone on this path: logout() has already reset it, and by now it may
    // belong to a newer extension.
    if (logouts != logouts_) return;  // the token of an account logged out meanwhile
    extending_ = false;
    if (token.empty()) return;  // tried again at the next occasion
    const double now = MainLoop::main().now();
    const Date expires{expiresIn && *expiresIn > 0 ? now + *expiresIn : kDistantFutureSeconds};
    {
        std::lock_guard l(tokenMutex_);
        token_ = token;
        expiration_ = expires;
    }
    lastRefresh_ = now;
    if (auto d = delegate_.lock()) d->fbDidExtendTokenExpiresAt(token, expires);
}

void SocialGraphSession::logout() {
    {
        std::lock_guard l(tokenMutex_);
        token_.clear();
        expiration_.reset();
    }
    lastRefresh_.reset();
    granted_.clear();
    pendingState_.clear();
    extending_ = false;
    // An extension carries the count it started with. If it started at 2 and a logout makes it 3,
    // extendFinished() sees the difference and drops the token.
    ++logouts_;
    if (auto d = delegate_.lock()) d->fbDidLogout();
}

std::shared_ptr<SocialGraphRequest> SocialGraphSession::requestWithGraphPath(
    const std::string& graphPath, Dictionary params, const std::string& httpMethod,
    std::weak_ptr<SocialGraphRequestDelegate> delegate) {
    auto request = std::make_shared<SocialGraphRequest>(graphPath, std::move(params),
                                                        httpMethod.empty() ? "GET" : httpMethod, std::move(delegate));
    std::weak_ptr<SocialGraphSession> weak = weak_from_this();
    // The token is read now, not when the job's turn comes, so a request queued before a logout or
    // a new login goes out with the token it was made under.
    const std::string token = accessToken();
    queue_->async([weak, request, token] {
        if (auto self = weak.lock()) self->perform(request, token);
    });
    return request;
}

// The queue runs its jobs in order, so an empty job that has finished proves the earlier ones have
// too. Their delegate calls are only posted by then and still need the main loop to run.
void SocialGraphSession::waitUntilIdle() { queue_->sync([] {}); }

// Runs on the queue's thread. Of the session it reads only the configuration, fixed since make(),
// and the atomic time limit; the token comes in as an argument.
void SocialGraphSession::perform(const std::shared_ptr<SocialGraphRequest>& request, const std::string& token) {
    const std::string address = graphJoin(config_.graphBaseUrl, request->graphPath());
    RequestError error;
    std::optional<Value> loaded;
    if (!url::isEncryptedOrLoopback(address)) {
        error.transfer = HttpError::InvalidRequest;
        error.message = "refused: the social network's address is not encrypted";
    } else {
        url::QueryItems items;
        for (const auto& [name, value] : request->params()) items.emplace_back(name, graphParamText(value));
        if (!token.empty()) items.emplace_back("access_token", token);
        HttpRequest r = graphBaseRequest(address, timeoutSeconds_);
        r.method = request->httpMethod();
        if (r.method == "POST") {
            r.body = url::formEncode(items);
            r.setHeader("Content-Type", "application/x-www-form-urlencoded");
        } else if (!items.empty()) {
            // The graph path may bring a query of its own: "me?fields=id" is continued with "&",
            // while "me" starts one with "?".
            r.url += (address.find('?') == std::string::npos ? "?" : "&") + url::formEncode(items);
        }
        HttpResponse response = HttpClient::perform(r);
        // Parsed ahead of the status check because an error answer's body is passed on as well. A
        // body that is no JSON is handed over as text in both cases.
        std::optional<Value> parsed = json::parse(response.body);
        // Separates a transfer that brought no answer, where code stays 0, from an answer with a
        // failing status, where code and body are filled in. Only the status goes into the
        // message, not the body.
        if (!response.ok()) {
            error.transfer = response.error;
            error.message = httpErrorName(response.error);
        } else if (!response.isSuccess()) {
            error.code = static_cast<int>(response.status);
            error.message = "status " + std::to_string(response.status);
            error.body = Dictionary{{"code", static_cast<std::int64_t>(response.status)},
                                    {"body", parsed ? *parsed : Value(response.body)}};
        } else {
            loaded = parsed ? std::move(*parsed) : Value(response.body);
        }
    }
    // The request, result and error are captured by value, as this function will have returned
    // when the main loop runs the block. The delegate is locked only there, so one that has gone
    // by then is skipped.
    MainLoop::main().post([request, loaded, error] {
        auto d = request->delegate().lock();
        if (!d) return;
        if (loaded)
            d->requestDidLoad(*request, *loaded);
        else
            d->requestDidFailWithError(*request, error);
    });
}

}  // namespace platform::social
