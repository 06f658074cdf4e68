/*
 * Keeps the rider's social network login and posts rides, routes and bought training plans with
 * it. A share arrives as a notification, may pass through the message editor, and asks the web
 * service for prepared content, which then goes out as a graph request. If the post permissions
 * are missing, that request waits in requestToSend_ while a login page is open, and fbDidLogin
 * sends it. Token and expiry live in the secret store, the granted permissions in the user
 * defaults beside a hash of the token. initializeAfterSettingsAndDelegateHaveBeenSet must run
 * first, since it creates facebook_ and registers the notification handlers.
 */
#include "framework/social/FacebookModule.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVTrainingPlan.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerSocialPostContent.h"
#include "framework/social/KVMessageEditor.h"
#include "framework/social/TwitterModule.h"
#include "platform/Config.h"
#include "platform/ApplicationEvents.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

KV_REGISTER_MODULE(FacebookModule)

namespace {

// Seconds with three decimals, the form facebookExpiryFromText reads back: 1700000000.5 is written
// as 1700000000.500.
std::string facebookExpiryText(const platform::Date& d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.3f", d.secondsSince1970);
    return buf;
}

// Nothing for a missing or empty text. The comparison is negated so that NaN is refused along with
// zero and negative numbers.
std::optional<platform::Date> facebookExpiryFromText(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    platform::Value v(*text);
    const double seconds = v.toDouble(-1);
    if (!(seconds > 0)) return std::nullopt;
    return platform::Date{seconds};
}

// The time limit of each graph request: the configuration's, bounded; 20 s without one.
double facebookTimeoutSeconds() {
    const auto seconds = platform::Config::shared().positiveNumber(FacebookModule::kTimeoutConfigKey);
    return seconds ? std::min(*seconds, FacebookModule::kMaxTimeoutSeconds) : platform::social::SocialGraphSession::kTimeoutSeconds;
}

}  // namespace

// The notification handlers capture a plain this, so they are detached before the members go.
// cancelAll drops the delayed calls that were registered with this module as their owner.
FacebookModule::~FacebookModule() {
    observers_.clear();
    platform::MainLoop::main().cancelAll(this);
}

// Works once: a second call returns at the facebook_ check and leaves the login and the listeners
// alone. The old login is moved before the secret store is read, so a login kept in the user
// defaults is already found on this start.
void FacebookModule::initializeAfterSettingsAndDelegateHaveBeenSet() {
    if (facebook_) return;
    authorizationInProgress_ = false;
    moveStoredLoginOutOfUserDefaults();
    auto framework = KVFramework::sharedKVFramework();
    facebook_ = platform::social::SocialGraphSession::make(
        {framework->facebookAppId(), framework->facebookUrlSchemeSuffix(), framework->facebookDialogBaseUrl(),
         framework->facebookGraphBaseUrl()},
        weak_from_this());
    facebook_->setTimeoutSeconds(facebookTimeoutSeconds());
    // The network's automatic install report is not turned on: nothing leaves the device
    // before the rider chose to use the social network.
    auto& secrets = platform::SecretStore::standard();
    const auto token = secrets.get(kAccessTokenKey);
    const auto expires = facebookExpiryFromText(secrets.get(kExpirationDateKey));
    // Both parts are needed. A token stored without a usable expiry is not handed to the session,
    // so the rider starts logged out.
    if (token && !token->empty() && expires) {
        facebook_->setAccessToken(*token);
        facebook_->setExpirationDate(expires);
    }
    // Listeners added before initialization are dropped here; they have to register after it.
    delegates_.clear();
    registerNotifications();
    std::weak_ptr<FacebookModule> weak = weak_from_this();
    // The first extension of the token is put off instead of being done during start. The call is
    // owned by this module, so the destructor cancels it.
    platform::MainLoop::main().callAfter(kExtendTokenDelaySeconds, this, [weak] {
        if (auto self = weak.lock(); self && self->facebook_) self->facebook_->extendAccessTokenIfNeeded();
    });
}

// Moves a login kept in the user defaults to the secret store, then deletes the old entries. Once
// both keys are gone, later starts leave at the first check.
void FacebookModule::moveStoredLoginOutOfUserDefaults() {
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.hasKey(kAccessTokenKey) && !defaults.hasKey(kExpirationDateKey)) return;
    auto& secrets = platform::SecretStore::standard();
    const std::string token = defaults.stringForKey(kAccessTokenKey);
    const platform::Value expires = defaults.objectForKey(kExpirationDateKey);
    // A token already in the secret store wins; the old one is then not copied, only deleted
    // below. The expiry is copied only together with its token, so the two always belong to the
    // same login.
    if (!token.empty() && !secrets.get(kAccessTokenKey)) {
        secrets.set(kAccessTokenKey, token);
        if (const platform::Date* d = expires.asDate()) secrets.set(kExpirationDateKey, facebookExpiryText(*d));
    }
    // The token itself served as a key here, so removing that entry also takes the readable token
    // out of the defaults. setPermissionsForAccessToken writes the list again under the fixed key,
    // with a hash in the token's place.
    if (!token.empty() && defaults.hasKey(token)) {
        // The permissions were kept under the token itself.
        std::vector<std::string> permissions;
        const platform::Value stored = defaults.objectForKey(token);
        if (const platform::Array* list = stored.asArray())
            for (const auto& p : *list)
                if (p.isString()) permissions.push_back(*p.asString());
        defaults.remove(token);
        setPermissionsForAccessToken(permissions, token);
    }
    defaults.remove(kAccessTokenKey);
    defaults.remove(kExpirationDateKey);
    defaults.synchronize();
}

// Clearing first keeps a repeated call from registering the handlers twice, which would post each
// share twice.
void FacebookModule::registerNotifications() {
    observers_.clear();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyFacebookUpdateWithSessionObject, nullptr,
                   [this](const platform::Notification& n) { requestFBPostContent(n); });
    center.observe(observers_, kNotifyFacebookUpdateWithRouteId, nullptr,
                   [this](const platform::Notification& n) { requestFBRoutePostContent(n); });
    center.observe(observers_, kNotifyFacebookWithNewCredentialsWithUrl, nullptr,
                   [this](const platform::Notification& n) { newCredentialsFromURLOpen(n); });
    center.observe(observers_, kNotifyFacebookShareTrainingPlan, nullptr,
                   [this](const platform::Notification& n) { requestTrainingPlanPurchasedFBPostContent(n); });
    // A login page the logged-out rider opened must not connect an account afterwards.
    center.observe(observers_, kNotifyLogout, nullptr, [this](const platform::Notification&) { endLoginUnderWay(); });
    // The check for an abandoned login and the token extension on return depend on the application
    // leaving and re-entering the foreground, so they are registered only where background running
    // is supported.
    if (KVHelper::isBackgroundSupported()) {
        center.observe(observers_, platform::kApplicationWillEnterForeground, nullptr,
                       [this](const platform::Notification&) { willEnterForeground(); });
        center.observe(observers_, platform::kApplicationDidBecomeActive, nullptr,
                       [this](const platform::Notification&) { applicationDidBecomeActive(); });
    }
}

// ---- listeners

void FacebookModule::addDelegate(const std::weak_ptr<FacebookModuleDelegate>& listener) { delegates_.push_back(listener); }

// Also sweeps out listeners that no longer exist, since their weak pointers cannot be locked.
void FacebookModule::removeDelegate(const FacebookModuleDelegate* listener) {
    std::erase_if(delegates_, [listener](const std::weak_ptr<FacebookModuleDelegate>& w) {
        auto d = w.lock();
        return !d || d.get() == listener;
    });
}

// Each listener is locked for the length of its call, so it cannot be destroyed halfway. One added
// during the round is not in the copy and hears only the next event.
void FacebookModule::notifyDelegates(const std::function<void(FacebookModuleDelegate&)>& call) {
    const auto listeners = delegates_;  // a listener may remove itself while it is told
    for (const auto& w : listeners)
        if (auto d = w.lock()) call(*d);
}

// ---- login state

std::string FacebookModule::accessToken() const { return facebook_ ? facebook_->accessToken() : std::string(); }

bool FacebookModule::isSessionValid() const { return facebook_ && facebook_->isSessionValid(); }

// Keeps one record, for one token: writing for a new token replaces the former. No list at all
// deletes the record, while an empty list is stored as a login with nothing granted. An empty
// token changes nothing.
void FacebookModule::setPermissionsForAccessToken(const std::optional<std::vector<std::string>>& permissions,
                                                  const std::string& token) {
    if (token.empty()) return;
    auto& defaults = platform::UserDefaults::standard();
    if (permissions) {
        platform::Array list;
        for (const auto& p : *permissions) list.emplace_back(p);
        defaults.setObject(kPermissionsKey, platform::Dictionary{{"token", platform::crypto::sha1Hex(token)},
                                                                 {"permissions", std::move(list)}});
    } else {
        defaults.remove(kPermissionsKey);
    }
    defaults.synchronize();
}

// Answers only for the token the record was written for. With a record for token A, asking for
// token B compares two different hashes and gives nothing, which permissionsGranted takes as not
// granted.
std::optional<std::vector<std::string>> FacebookModule::permissionsForAccessToken(const std::string& token) const {
    if (token.empty()) return std::nullopt;
    const platform::Value stored = platform::UserDefaults::standard().objectForKey(kPermissionsKey);
    if (stored["token"].toString() != platform::crypto::sha1Hex(token)) return std::nullopt;
    const platform::Array* list = stored["permissions"].asArray();
    if (!list) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& p : *list)
        if (p.isString()) out.push_back(*p.asString());
    return out;
}

// Needs a valid session, a permission record for the present token, and each wanted name in it.
// With a and b wanted and only a granted, the answer is false.
bool FacebookModule::permissionsGranted(const std::set<std::string>& wanted) const {
    if (!isSessionValid()) return false;
    const auto granted = permissionsForAccessToken(accessToken());
    if (!granted) return false;
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& p) {
        return std::find(granted->begin(), granted->end(), p) != granted->end();
    });
}

bool FacebookModule::loginPermissionsGranted() const { return permissionsGranted(loginPermissions_); }
bool FacebookModule::postPermissionsGranted() const { return permissionsGranted(postPermissions_); }

// True means a login page was asked for and the outcome comes later through the listeners. False
// means either that nothing is missing or that there is no session object yet.
bool FacebookModule::requestLoginPermissionsIfNeeded() {
    if (!facebook_ || (isSessionValid() && loginPermissionsGranted())) return false;
    authorize(loginPermissions_);
    return true;
}

// Same answer as for the login permissions. requestWithGraphPathAndParamsAndHttpMethodAndDelegate
// relies on true to know that it must hold its request back.
bool FacebookModule::requestPostPermissionsIfNeeded() {
    if (!facebook_ || (isSessionValid() && postPermissionsGranted())) return false;
    requestPostPermissions();
    return true;
}

void FacebookModule::requestPostPermissions() {
    if (!facebook_) return;
    authorize(postPermissions_);
}

// Uses facebook_ unchecked, so callers test it first. The flag stays up until a login, a refusal,
// a page that did not open or the foreground check takes it down.
void FacebookModule::authorize(const std::set<std::string>& permissions) {
    authorizationInProgress_ = true;
    std::string unopened;
    if (facebook_->authorize({permissions.begin(), permissions.end()}, &unopened)) return;
    // No answer can come for a page that never opened: the login ends on the next turn, as one
    // the rider abandoned, once the caller has held back what waits for it.
    std::weak_ptr<FacebookModule> weak = weak_from_this();
    platform::MainLoop::main().post([weak, unopened] {
        if (auto self = weak.lock()) self->loginPageNotOpened(unopened);
    });
}

// Ends the login as fbDidNotLogin does, but adds the address that could not be opened, when there
// is one. The request held back for this login is dropped, so it cannot go out after a later,
// unrelated login.
void FacebookModule::loginPageNotOpened(const std::string& address) {
    authorizationInProgress_ = false;
    postNotificationNameObjectUserObject(
        kNotifyFacebookConnectDialogCanceled, this,
        address.empty() ? platform::Value() : platform::Value(platform::Dictionary{{kUnopenedURLKey, address}}));
    requestToSend_.reset();
    notifyDelegates([this](FacebookModuleDelegate& d) { d.facebookModuleLoginFailed(*this); });
}

// Without an expiry the stored one is removed; otherwise the next start would join the new token
// with the date of an earlier login.
void FacebookModule::storeLogin(const std::string& token, const std::optional<platform::Date>& expires) {
    auto& secrets = platform::SecretStore::standard();
    secrets.set(kAccessTokenKey, token);
    if (expires)
        secrets.set(kExpirationDateKey, facebookExpiryText(*expires));
    else
        secrets.remove(kExpirationDateKey);
}

// Logs out on this device. A login still under way is ended first, so that it cannot finish after
// the clearing.
void FacebookModule::clearLocalAccessToken() {
    endLoginUnderWay();
    // Read before logout, because setPermissionsForAccessToken ignores an empty token and would
    // leave the permission record in place.
    const std::string token = accessToken();
    setPermissionsForAccessToken(std::nullopt, token);
    if (facebook_) facebook_->logout();
    auto& secrets = platform::SecretStore::standard();
    secrets.remove(kAccessTokenKey);
    secrets.remove(kExpirationDateKey);
    notifyDelegates([this](FacebookModuleDelegate& d) {
        d.facebookModuleDidChangeAccessTokenExpirationDate(*this, {}, std::nullopt);
    });
    postNotificationNameObjectUserObject(kNotifyFacebookDisconnected, this);
}

// If cancelLogin has already led to fbDidNotLogin, the flag is down and the failure is not
// announced a second time.
void FacebookModule::endLoginUnderWay() {
    if (facebook_) facebook_->cancelLogin();
    if (authorizationInProgress_) fbDidNotLogin(true);
}

void FacebookModule::newCredentialsFromURLOpen(const platform::Notification& n) {
    if (facebook_) facebook_->handleOpenURL(n.userObject().toString());
}

// Token and permissions are stored before the held request is sent, because sending checks the
// permission record again. Without the record the request would be held back once more and a
// second login page opened.
void FacebookModule::fbDidLogin() {
    authorizationInProgress_ = false;
    const std::string token = accessToken();
    const auto expires = facebook_->expirationDate();
    storeLogin(token, expires);
    setPermissionsForAccessToken(facebook_->grantedPermissions(), token);
    notifyDelegates([this, &token, &expires](FacebookModuleDelegate& d) {
        d.facebookModuleDidChangeAccessTokenExpirationDate(*this, token, expires);
    });
    postNotificationNameObjectUserObject(kNotifyFacebookConnected, this);
    if (requestToSend_) {
        // Taken out and cleared before sending. If the rider did not grant the post permissions,
        // sending fills requestToSend_ anew for the next login, and a reset after the call would
        // lose that.
        HeldBackRequest held = std::move(*requestToSend_);
        requestToSend_.reset();
        requestWithGraphPathAndParamsAndHttpMethodAndDelegate(held.path, std::move(held.params), held.httpMethod,
                                                              held.fbDelegate);
    }
    notifyDelegates([this](FacebookModuleDelegate& d) { d.facebookModuleLoginDidSucceed(*this); });
}

// Whether the rider cancelled or the login failed makes no difference here, so the argument is
// unused. The held request is dropped before the listeners are told, so one that starts a new
// request from its callback does not lose it.
void FacebookModule::fbDidNotLogin(bool) {
    authorizationInProgress_ = false;
    postNotificationNameObjectUserObject(kNotifyFacebookConnectDialogCanceled, this);
    requestToSend_.reset();
    notifyDelegates([this](FacebookModuleDelegate& d) { d.facebookModuleLoginFailed(*this); });
}

// The permission record is tied to the hash of the token, so it is written again for the new one.
// Left as it was, it would no longer match and the rider would be sent to the login page. With no
// list stored, nothing is written.
void FacebookModule::fbDidExtendTokenExpiresAt(const std::string& token, const platform::Date& expiresAt) {
    storeLogin(token, expiresAt);
    // An extended token keeps the permissions of the login it extends.
    const platform::Value stored = platform::UserDefaults::standard().objectForKey(kPermissionsKey);
    if (const platform::Array* list = stored["permissions"].asArray()) {
        std::vector<std::string> permissions;
        for (const auto& p : *list)
            if (p.isString()) permissions.push_back(*p.asString());
        setPermissionsForAccessToken(permissions, token);
    }
}

// With the token emptied, permissionsForAccessToken finds nothing, so the next graph request that
// needs post permissions starts a login.
void FacebookModule::fbSessionInvalidated() {
    if (facebook_) facebook_->setAccessToken({});
    postNotificationNameObjectUserObject(kNotifyFacebookSessionInvalidated, this);
}

// ---- foreground

void FacebookModule::willEnterForeground() {
    // The application may come forward just before the login's answer is delivered. The delay
    // gives fbDidLogin or fbDidNotLogin time to take the flag down first.
    std::weak_ptr<FacebookModule> weak = weak_from_this();
    platform::MainLoop::main().callAfter(kForegroundCheckDelaySeconds, this, [weak] {
        if (auto self = weak.lock()) self->delayedCheckIfForeground();
    });
}

// Does nothing once the login was answered. After two quick returns to the foreground, the first
// check lowers the flag and the second stays silent.
void FacebookModule::delayedCheckIfForeground() {
    if (!authorizationInProgress_) return;
    // Back without an answer from the social network: the login was abandoned.
    postNotificationNameObjectUserObject(kNotifyFacebookConnectDialogCanceled, this);
    authorizationInProgress_ = false;
}

void FacebookModule::applicationDidBecomeActive() {
    if (facebook_) facebook_->extendAccessTokenIfNeeded();
}

// ---- graph requests

std::shared_ptr<platform::social::SocialGraphRequest> FacebookModule::requestWithGraphPathAndParamsAndHttpMethodAndDelegate(
    const std::string& path, platform::Dictionary params, const std::string& httpMethod,
    std::weak_ptr<platform::social::SocialGraphRequestDelegate> delegate) {
    // Null has two meanings for the caller: no session object exists, or the request was held back
    // and may still be sent after the login.
    if (!facebook_) return nullptr;
    // There is room for one waiting request: a second one made during the same login replaces the
    // first. Path, parameters, method and delegate are kept, so fbDidLogin can repeat the call
    // unchanged.
    if (requestPostPermissionsIfNeeded()) {
        requestToSend_ = HeldBackRequest{path, std::move(params), httpMethod, std::move(delegate)};
        return nullptr;
    }
    return facebook_->requestWithGraphPath(path, std::move(params), httpMethod, std::move(delegate));
}

// Reached for requests that carry this module as their delegate; the friends request has its own
// and the install report has none.
void FacebookModule::requestDidLoad(platform::social::SocialGraphRequest&, const platform::Value& result) {
    postNotificationNameObjectUserObject(kNotifyFacebookStatusUpdateDone, this);
    notifyDelegates([this, &result](FacebookModuleDelegate& d) { d.facebookModuleRequestDidSucceed(*this, result); });
}

// Listeners get the request and the error itself, then the broadcast carries the same details as a
// dictionary, with a readable reason for the rider.
void FacebookModule::requestDidFailWithError(platform::social::SocialGraphRequest& request,
                                             const platform::social::RequestError& error) {
    requestToSend_.reset();
    notifyDelegates([this, &request, &error](FacebookModuleDelegate& d) {
        d.facebookModuleRequestDidFailWithError(*this, request, error);
    });
    postNotificationNameObjectUserObject(kNotifyFacebookRequestFailed, this,
                                         platform::Dictionary{{"code", error.code},
                                                              {"message", error.message},
                                                              {"body", error.body},
                                                              {kReasonKey, failureReason(error)}});
    // The body may be a list of answers, of which the last one decides. An element with code 400
    // whose inner error code is 190 ends the session; the same element with inner code 100 leaves
    // the login as it is.
    const platform::Value* answer = &error.body;
    if (answer->isArray()) answer = &answer->at(answer->size() - 1);
    const std::int64_t inner = (*answer)["body"]["error"]["code"].toInt();
    if ((inner == 190 || inner == 2500) && (*answer)["code"].toInt() == 400) fbSessionInvalidated();
}

std::string FacebookModule::failureReason(const platform::social::RequestError& error) {
    return TwitterModule::failureReason(error);
}

// ---- posting

void FacebookModule::postFailed(const std::string& reason) {
    // An empty reason sends no dictionary at all, so receivers must cope with a failure that has
    // no kReasonKey.
    postNotificationNameObjectUserObject(
        kNotifyFacebookRequestFailed, this,
        reason.empty() ? platform::Value() : platform::Value(platform::Dictionary{{kReasonKey, reason}}));
}

// The web service's prepared post; a request that ends without one (its failure is broadcast by
// the server module too) ends the post, so that whoever waits for it hears of it.
KVServerCallback FacebookModule::contentCallback() {
    auto callback = KVServerCallback::make(shared_from_this(), &FacebookModule::fbPostContentReceived);
    std::weak_ptr<FacebookModule> weak = weak_from_this();
    // Holds the module weakly, so a request that fails after the module is gone reports to nobody.
    callback.failed = [weak](const std::string& reason) {
        if (auto self = weak.lock()) self->postFailed(reason);
    };
    return callback;
}

// Ride and rank are kept in members because the message editor answers later, through
// didEndEditingSuccessfullyWithMessage, which needs both.
void FacebookModule::requestFBPostContent(const platform::Notification& n) {
    auto storage = KVFramework::sharedKVFramework()->storage();
    const platform::Value& info = n.userObject();
    sessionToPost_ = storage ? storage->getSessionInfo(static_cast<std::int32_t>(info["localSessionId"].toInt())) : nullptr;
    competitionRankToPost_ = static_cast<int>(info["rank"].toInt());
    // An unknown ride, absent storage and a ride with a negative id end the same way: nothing is
    // kept for posting and a failure without a reason is sent.
    if (!sessionToPost_ || sessionToPost_->lokalSessionID() < 0) {
        sessionToPost_.reset();
        postFailed({});  // the share waits for an answer
        return;
    }
    // Post mode 1 lets the rider edit the text first, starting from the ride's note. Otherwise the
    // content is requested at once with an empty message.
    if (settings() && settings()->facebookPostMode() == 1)
        showEditMessageControllerWithMsg(sessionToPost_->note());
    else
        requestFBPostContentWithSessionCompetitionRankUserMessage(sessionToPost_, competitionRankToPost_, {});
}

void FacebookModule::requestFBPostContentWithSessionCompetitionRankUserMessage(const std::shared_ptr<KVSession>& session,
                                                                             int rank, const std::string& userMessage) {
    auto server = KVServerModule::sharedKVServerModule();
    if (!server || !session) {
        postFailed({});
        return;
    }
    auto callback = contentCallback();
    auto user = delegate() ? delegate()->currentUser() : nullptr;
    // The competition post needs a user who is not merely local. A competition ride of a local
    // user, or with no user known, is posted as an ordinary ride.
    if (session->isCompetition() && user && !user->isLocal()) {
        // The competition module does not run in this application: no competition is found.
        server->requestFacebookCompetitionPostContentCompetitionRankUserMessageTargetSelector(session, nullptr, rank,
                                                                                             userMessage, callback);
    } else {
        server->requestFacebookPostContentUserMessageTargetSelector(session, userMessage, callback);
    }
}

// Unlike a ride, a route is not shared at all without the post permissions: the call returns
// without opening a login page or sending a failure.
void FacebookModule::requestFBRoutePostContent(const platform::Notification& n) {
    if (!postPermissionsGranted()) return;
    routeIdToPost_ = n.userObject()["routeId"].toString();
    if (settings() && settings()->facebookPostMode() == 1)
        showEditMessageControllerWithMsg({});
    else
        requestFBPostContentWithRouteUserMessage(routeIdToPost_, {});
}

void FacebookModule::requestFBPostContentWithRouteUserMessage(const std::string& routeId, const std::string& userMessage) {
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) {
        // Reported as a failure, so that whoever waits for the share gets an answer even though no
        // request was made.
        postFailed({});
        return;
    }
    server->requestFacebookRoutePostContentUserMessageTargetSelector(routeId, userMessage, contentCallback());
}

// Has no editing step. It ends silently when permissions, plan or server module are missing, as
// the route does without permissions.
void FacebookModule::requestTrainingPlanPurchasedFBPostContent(const platform::Notification& n) {
    auto plan = n.userObjectAs<KVTrainingPlan>();
    auto server = KVServerModule::sharedKVServerModule();
    if (!postPermissionsGranted() || !plan || !server) return;
    server->requestFacebookTrainingPlanPurchasedPostContentTargetSelector(plan, contentCallback());
}

// Turns the prepared content into the graph request. An answer of another type, or content without
// a post address, ends the share with a failure.
void FacebookModule::fbPostContentReceived(const platform::Value& value) {
    auto content = value.asObject<KVServerFacebookPostContent>();
    if (!content || !content->postUrl()) {
        postNotificationNameObjectUserObject(kNotifyFacebookRequestFailed, this);
        return;
    }
    platform::Dictionary params;
    if (const platform::Dictionary* d = content->contentDict().asDictionary()) params = *d;
    // Nested values are sent as text: actions is turned into JSON, while properties is kept only
    // if it already is a string and is otherwise left out.
    if (auto it = params.find("actions"); it != params.end()) it->second = platform::json::dump(it->second);
    if (auto it = params.find("properties"); it != params.end() && !it->second.isString()) params.erase(it);

    // Trailing slashes are cut and exactly one is added, so the base matches however it was
    // configured. The session wants a path relative to it: with base B/ a post address of
    // B/me/feed becomes me/feed.
    std::string base = KVFramework::sharedKVFramework()->facebookGraphBaseUrl();
    while (!base.empty() && base.back() == '/') base.pop_back();
    base += "/";
    std::string path = *content->postUrl();
    // After an erase the rest of the path moves to the same position, so the search goes on from
    // there. The base holds at least the slash, so each pass shortens the path and the loop ends.
    for (std::size_t at = path.find(base); at != std::string::npos; at = path.find(base, at)) path.erase(at, base.size());

    requestWithGraphPathAndParamsAndHttpMethodAndDelegate(path, std::move(params), "POST", weak_from_this());
    // The request now carries all it needs, even while it waits for a login, so the ride is let go
    // and the rank goes back to -1.
    sessionToPost_.reset();
    competitionRankToPost_ = -1;
}

// Goes straight to the session, so missing post permissions neither open a login page nor hold it
// back. The completion runs only when a list was loaded, and gets the data part of the answer.
void FacebookModule::requestFacebookFriendsWithCompletionHandler(std::function<void(const platform::Value&)> completion) {
    struct FriendsAnswer : platform::social::SocialGraphRequestDelegate {
        std::function<void(const platform::Value&)> done;
        std::shared_ptr<FriendsAnswer> self;  // alive until answered
        void requestDidLoad(platform::social::SocialGraphRequest&, const platform::Value& result) override {
            // Moves the object's hold on itself into a local, so it lives until the completion has
            // returned and is freed after that.
            auto keep = std::move(self);
            if (done) done(result["data"]);
        }
        void requestDidFailWithError(platform::social::SocialGraphRequest&, const platform::social::RequestError&) override {
            // This may free the object, so nothing after it may touch a member.
            self.reset();
        }
    };
    if (!facebook_) return;
    auto answer = std::make_shared<FriendsAnswer>();
    answer->done = std::move(completion);
    // The request takes its delegate as a weak pointer, so without this hold on itself the object
    // would be gone when the function returns.
    answer->self = answer;
    facebook_->requestWithGraphPath("me/friends", {{"fields", "id,name,first_name,last_name,picture,devices"}}, "GET",
                                    answer);
}

// Sent at most once by a module object. The flag goes up before sending and there is no delegate,
// so a failed report is neither noticed nor repeated.
void FacebookModule::reportInstallWithFacebookAppId(const std::string& appId) {
    if (installReported_ || !facebook_ || appId.empty()) return;
    installReported_ = true;
    facebook_->requestWithGraphPath(appId + "/activities", {{"event", "MOBILE_APP_INSTALL"}}, "POST", {});
}

// ---- editing

void FacebookModule::showEditMessageControllerWithMsg(const std::string& text) {
    // Returns without a result; the rider's answer arrives in didEndEditingSuccessfullyWithMessage
    // or didCancelEditing.
    showMessageEditorOnMainThread(delegate(), text, weak_from_this());
}

void FacebookModule::didEndEditingSuccessfullyWithMessage(const std::string& message) {
    // A held ride goes before a held route, so the route is posted only when sessionToPost_ is
    // empty. With neither held, the message is dropped.
    if (sessionToPost_)
        requestFBPostContentWithSessionCompetitionRankUserMessage(sessionToPost_, competitionRankToPost_, message);
    else if (!routeIdToPost_.empty())
        requestFBPostContentWithRouteUserMessage(routeIdToPost_, message);
}

// Forgets ride, rank and route together, so a later editor answer cannot post what was cancelled,
// then tells whoever waits for the share.
void FacebookModule::didCancelEditing() {
    sessionToPost_.reset();
    competitionRankToPost_ = -1;
    routeIdToPost_.clear();
    postNotificationNameObjectUserObject(kNotifyFacebookStatusUpdateCanceled, this);
}
