/*
 * Posts status updates about rides, routes and started live tracking, and holds the login those
 * posts need. A ride or route notification asks the web service for the text, which then goes to
 * the editor or straight to the client, while a live-tracking start builds its text here on a
 * serial queue because shortening the link blocks. Sending itself happens on the main thread. The
 * callback for a call is kept under the id the client returned, and the client's answer with that
 * id takes it out and runs it in a later turn of the main loop. A logout cancels calls, empties
 * that table and raises a counter, so answers from before it no longer count.
 */
#include "framework/social/TwitterModule.h"

#include <algorithm>
#include <cstdlib>

#include "framework/common/KVLocalization.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVSession.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/KVServerSocialPostContent.h"
#include "framework/social/KVMessageEditor.h"
#include "framework/session/KVAlertView.h"
#include "platform/Config.h"
#include "platform/MainLoop.h"
#include "platform/SecretStore.h"
#include "platform/SerialQueue.h"
#include "platform/social/LinkShortener.h"

KV_REGISTER_MODULE(TwitterModule)

namespace {

// Prefix, provider and part joined by dots, so "key" gives "<prefix>.<provider>.key". Reading,
// storing and removing the token all build their names here; a change to the pattern would leave
// tokens stored earlier unread and unremoved.
std::string twitterSecretKey(const char* part) {
    return std::string(TwitterModule::kTokenPrefix) + "." + TwitterModule::kProviderName + "." + part;
}

// The time limit of each call: the configuration's, bounded; 20 s without one.
double twitterTimeoutSeconds() {
    const auto seconds = platform::Config::shared().positiveNumber(TwitterModule::kTimeoutConfigKey);
    // A configured value above the maximum is cut down to it; one below it is taken as it is.
    return seconds ? std::min(*seconds, TwitterModule::kMaxTimeoutSeconds) : platform::social::MicroblogClient::kTimeoutSeconds;
}

// One wording shared by a refused login and by a failed update that arrives without a reason.
std::string credentialsWrongText() { return KVLocalizedString("Credentials Wrong", "Credentials Wrong"); }

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again: "a" to "aa" in "ba" gives "baa" and stops. `from` must not be empty, since an
// empty string is found at every position.
void twitterReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// The observers hold a bare `this`, so they are removed before the other members go.
TwitterModule::~TwitterModule() { observers_.clear(); }

// A missing part reads as an empty string, so a store without a login yields an empty token rather
// than a failure.
platform::social::OAuthToken TwitterModule::storedAccessToken(platform::SecretStore& secrets) {
    return {secrets.get(twitterSecretKey("key")).value_or(""), secrets.get(twitterSecretKey("secret")).value_or("")};
}

void TwitterModule::storeAccessToken(platform::SecretStore& secrets, const platform::social::OAuthToken& token) {
    secrets.set(twitterSecretKey("key"), token.key);
    secrets.set(twitterSecretKey("secret"), token.secret);
}

void TwitterModule::removeStoredAccessToken(platform::SecretStore& secrets) {
    secrets.removeKeys(accessTokenSecretKeys());
}

// Must name exactly the entries storeAccessToken writes, because removal goes by this list.
std::vector<std::string> TwitterModule::accessTokenSecretKeys() { return {twitterSecretKey("key"), twitterSecretKey("secret")}; }

void TwitterModule::forgetAccessToken() {
    // Calls are ended before the token is removed; the other way round, a login answer still on
    // its way could store a new token after the removal.
    endRequestsUnderWay();
    if (twitterEngine_) twitterEngine_->setAccessToken({});
    removeStoredAccessToken(platform::SecretStore::standard());
}

void TwitterModule::endRequestsUnderWay() {
    if (twitterEngine_) twitterEngine_->cancelAllCalls();
    // The callbacks are dropped without being run, so whoever waited on one gets no answer through
    // it.
    requestDictionary_.clear();
    // Clearing the table does not reach answers already taken out of it and posted to the main
    // loop. Those compare this counter with the value they were posted with.
    ++logouts_;
}

// Says only that a user name and a password are set. It does not look at the token, which may
// still have to be fetched when the first update is sent.
bool TwitterModule::isTwitterAvailable() const {
    const auto& s = settings();
    return s && !s->twitterUsername().empty() && !s->twitterPassword().empty();
}

void TwitterModule::didCreateInFramework(KVFramework& framework, const std::shared_ptr<KVFrameworkSettings>&) {
    initializeWithConsumerKeyConsumerSecretBitlyApiKeyBitlyApiLogin(framework.twitterConsumerKey(),
                                                                   framework.twitterConsumerSecret(),
                                                                   framework.bitlyApiKey(), framework.bitlyApiLogin());
}

void TwitterModule::initializeWithConsumerKeyConsumerSecretBitlyApiKeyBitlyApiLogin(std::string consumerKey,
                                                                                   std::string consumerSecret,
                                                                                   std::string bitlyApiKey,
                                                                                   std::string bitlyApiLogin) {
    // Safe to repeat, as the old observers are cleared first; otherwise a second set-up would have
    // every notification handled twice.
    registerDelegates();
    requestDictionary_.clear();
    consumerKey_ = std::move(consumerKey);
    consumerSecret_ = std::move(consumerSecret);
    bitlyApiKey_ = std::move(bitlyApiKey);
    bitlyApiLogin_ = std::move(bitlyApiLogin);
    auto framework = KVFramework::sharedKVFramework();
    // Signed calls over HTTPS: the password and the token never travel in the clear.
    twitterEngine_ = platform::social::MicroblogClient::make(weak_from_this(), framework->twitterApiBaseUrl(),
                                                             consumerKey_, consumerSecret_);
    const double limit = twitterTimeoutSeconds();
    twitterEngine_->setTimeoutSeconds(limit);
    // Without a stored token the client starts with none, and the first send asks for one with the
    // user name and password.
    if (auto token = storedAccessToken(platform::SecretStore::standard()); !token.empty())
        twitterEngine_->setAccessToken(token);
    sendMessagesQueue_ = std::make_shared<platform::SerialQueue>("twitter-messages");
    bitlyHelper_ = std::make_shared<platform::social::LinkShortener>(framework->bitlyApiBaseUrl(), bitlyApiLogin_,
                                                                     bitlyApiKey_);
    // The shortener gets the smaller of the two limits: raising the configured one never makes it
    // wait longer than its own default, while lowering it below that default shortens both.
    bitlyHelper_->setTimeoutSeconds(std::min(limit, platform::social::LinkShortener::kTimeoutSeconds));
}

void TwitterModule::registerDelegates() {
    observers_.clear();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifySendTwitterStatusUpdateWithSessionObject, nullptr,
                   [this](const platform::Notification& n) { sendStatusUpdateForSessionAsync(n); });
    center.observe(observers_, kNotifySendTwitterStatusUpdateWithRouteId, nullptr,
                   [this](const platform::Notification& n) { sendStatusUpdateForRouteAsync(n); });
    center.observe(observers_, kNotifyLiveTrackingStartedWithSession, nullptr,
                   [this](const platform::Notification& n) { liveTrackingStartedWithSession(n); });
    // What the logged-out rider started must not log an account in again afterwards.
    center.observe(observers_, kNotifyLogout, nullptr, [this](const platform::Notification&) { endRequestsUnderWay(); });
}

// ---- sending

void TwitterModule::sendTwitterUpdate(const std::string& text) {
    // Ends silently when no account is set, unlike sendUpdateOrCancel; this path serves the
    // live-tracking announcement, where no rider waits for a result.
    if (!isTwitterAvailable()) return;
    sendTwitterUpdateAfterChecks(text);
}

void TwitterModule::sendTwitterUpdateAfterChecks(const std::string& text) {
    auto& loop = platform::MainLoop::main();
    // The live-tracking announcement arrives here from its queue. The client and the callback
    // table are used on the main thread, so the call starts again there, and is dropped if the
    // module is gone by then.
    if (!loop.isMainThread()) {
        std::weak_ptr<TwitterModule> weak = weak_from_this();
        loop.post([weak, text] {
            if (auto self = weak.lock()) self->sendTwitterUpdateAfterChecks(text);
        });
        return;
    }
    if (!twitterEngine_) {
        cancelUpdate({});
        return;
    }
    // The id of this token request is not kept. Its success therefore only stores the token, and
    // its refusal shows the alert in requestFailedWithError instead of reaching a callback.
    if (!twitterEngine_->hasAccessToken() && settings())
        twitterEngine_->getXAuthAccessTokenForUsernameAndPassword(settings()->twitterUsername(),
                                                                  settings()->twitterPassword());
    const std::string id = twitterEngine_->sendUpdate(text);
    // The entry is made after sendUpdate has returned, so it serves an answer that comes later,
    // not one given during the call.
    requestDictionary_[id] = KVServerCallback::make(shared_from_this(), &TwitterModule::notifyStatusUpdateDone);
}

void TwitterModule::notifyStatusUpdateDone(const platform::Value& done) {
    if (done.toBool()) {
        postNotificationNameObjectUserObject(kNotifyTwitterUpdateDone, this);
        return;
    }
    // A refusal arrives as plain false, has no reason in it and gets the credentials text. Other
    // failures bring a dictionary whose "reason" is passed on, such as "Timed out".
    const std::string reason = failureReasonOfAnswer(done);
    cancelUpdate(reason.empty() ? credentialsWrongText() : reason);
}

void TwitterModule::cancelUpdate(const std::string& reason) {
    // An empty reason is sent as a null value, so listeners can tell an end without explanation
    // from one with words to show.
    postNotificationNameObjectUserObject(kNotifyTwitterUpdateCanceled, this,
                                         reason.empty() ? platform::Value() : platform::Value(reason));
}

// A post the rider is waiting for: it goes out, or its end is told.
void TwitterModule::sendUpdateOrCancel(const std::string& text) {
    if (isTwitterAvailable()) sendTwitterUpdateAfterChecks(text);
    else cancelUpdate({});
}

void TwitterModule::sendStatusUpdateForSessionAsync(const platform::Notification& n) {
    if (isTwitterAvailable()) requestTwitterPostContent(n);
}

void TwitterModule::requestTwitterPostContent(const platform::Notification& n) {
    if (!isTwitterAvailable()) return;
    auto storage = KVFramework::sharedKVFramework()->storage();
    auto server = KVServerModule::sharedKVServerModule();
    // The notification carries the ride's number, not the ride. No storage, no ride under that
    // number or a negative local id all end the post here.
    auto ride = storage ? storage->getSessionInfo(static_cast<std::int32_t>(n.userObject().toInt())) : nullptr;
    if (!server || !ride || ride->lokalSessionID() < 0) {
        cancelUpdate({});  // the share waits for an answer
        return;
    }
    server->requestTwitterPostContentTargetSelector(ride, contentCallback());
}

// The web service's post text; a request that ends without one (its failure is told by the
// server module) ends the post.
KVServerCallback TwitterModule::contentCallback() {
    // Two ways out: a text goes to twitterPostContentReceived, and no answer cancels the update.
    // The second holds the module weakly, so a request still running does not keep it alive.
    auto callback = KVServerCallback::make(shared_from_this(), &TwitterModule::twitterPostContentReceived);
    std::weak_ptr<TwitterModule> weak = weak_from_this();
    callback.noAnswer = [weak] {
        if (auto self = weak.lock()) self->cancelUpdate({});
    };
    return callback;
}

void TwitterModule::sendStatusUpdateForRouteAsync(const platform::Notification& n) {
    if (!isTwitterAvailable()) return;
    auto server = KVServerModule::sharedKVServerModule();
    if (!server) {
        cancelUpdate({});
        return;
    }
    server->requestTwitterPostContentForRouteIdTargetSelector(n.userObject()["routeId"].toString(), contentCallback());
}

void TwitterModule::twitterPostContentReceived(const platform::Value& content) {
    auto post = content.asObject<KVServerTwitterPostContent>();
    // Content of another type or none at all ends like a cancelled editor, without a reason.
    if (!post) {
        didCancelEditing();
        return;
    }
    std::string text = post->postContent();
    // Without the at sign the name stays plain text instead of becoming a mention of an account.
    twitterReplaceAll(text, "@Ambrevold", "Ambrevold");
    // Mode 1 lets the rider edit first, and the post then continues in
    // didEndEditingSuccessfullyWithMessage or didCancelEditing. Any other mode sends at once.
    if (settings() && settings()->twitterPostMode() == 1)
        showEditMessageControllerWithMsg(text);
    else
        sendUpdateOrCancel(text);
}

// ---- the live-tracking announcement

void TwitterModule::liveTrackingStartedWithSession(const platform::Notification& n) {
    if (!settings() || !settings()->liveTrackingShareToSocialNetworks() || !sendMessagesQueue_) return;
    auto ride = n.userObjectAs<KVSession>();
    if (!ride) return;
    std::weak_ptr<TwitterModule> weak = weak_from_this();
    // The block owns the ride, so it stays valid until its turn comes, but holds the module only
    // weakly.
    sendMessagesQueue_->async([weak, ride] {
        if (auto self = weak.lock()) self->sendStatusUpdateForLiveTrackingSessionStarted(ride);
    });
}

void TwitterModule::sendStatusUpdateForLiveTrackingSessionStarted(const std::shared_ptr<KVSession>& ride) {
    auto framework = KVFramework::sharedKVFramework();
    // The ride's link: the configured pattern's one number placeholder is its server id. Filled
    // in as text, so the pattern can never act as a format of its own.
    std::string link = framework->sessionLinkFormatString();
    const std::string id = std::to_string(ride ? ride->globalSessionID() : 0);
    // The spellings are tried in this order and the first one found is replaced once: "ride/%lld"
    // with id 42 becomes "ride/42". A pattern with none of them stays as it is.
    for (const char* placeholder : {"%lld", "%qu", "%llu", "%qd"})
        if (auto at = link.find(placeholder); at != std::string::npos) {
            link.replace(at, std::string(placeholder).size(), id);
            break;
        }
    // Waits for the shortener's answer, which is why this method is run on the queue and not on
    // the main thread.
    const std::string shortLink = computeShortURLforLink(link);
    const std::string text = KVLocalization::sharedLocalization()->localizedStringWithKeyComment(
        kLiveTrackingText,
        "twitter message for starting a live tracking session. Link to session will be appended. Make this as short "
        "as possible, because Twitter only allows 140 characters and this text is only part of the whole message");
    sendTwitterUpdate(text + " - " + shortLink + " #Ambrevold #iphone");
}

std::string TwitterModule::computeShortURLforLink(const std::string& link) {
    std::optional<std::string> shortLink;
    if (bitlyHelper_) shortLink = bitlyHelper_->shorten(link);
    // If shortening fails, the announcement links to the product's home page, not to the long ride
    // link.
    return shortLink ? *shortLink : KVFramework::sharedKVFramework()->productHomepageUrl();
}

void TwitterModule::waitForAnnouncements() {
    // The empty block gets its turn after the announcements queued before it. When this returns,
    // their texts are built, but the sends they posted to the main loop may still be pending.
    if (sendMessagesQueue_) sendMessagesQueue_->sync([] {});
}

// ---- editing

void TwitterModule::showEditMessageControllerWithMsg(const std::string& text) {
    showMessageEditorOnMainThread(delegate(), text, weak_from_this());
}

// The account is checked again, because it may have been removed while the editor was open; the
// post then ends as cancelled.
void TwitterModule::didEndEditingSuccessfullyWithMessage(const std::string& message) { sendUpdateOrCancel(message); }

void TwitterModule::didCancelEditing() { cancelUpdate({}); }

// ---- credentials and the client's answers

void TwitterModule::checkUserCredentialsForUsernameAndPasswordAndNotfiyTargetWithSelector(
    const std::string& username, const std::string& password, const KVServerCallback& callback) {
    if (!twitterEngine_) return;
    const std::string id = twitterEngine_->getXAuthAccessTokenForUsernameAndPassword(username, password);
    // The callback gets true once a token has arrived, false when the service refuses the login,
    // and a dictionary with "success" and "reason" for other failures. A successful check also
    // makes the new token the one in use and stores it.
    requestDictionary_[id] = callback;
}

void TwitterModule::answerWaitingTarget(const std::string& identifier, const platform::Value& result) {
    auto it = requestDictionary_.find(identifier);
    if (it == requestDictionary_.end()) return;
    // Copied before the erase, which destroys the entry. With the entry gone, a second answer for
    // the same id finds nothing and is ignored.
    KVServerCallback callback = it->second;
    requestDictionary_.erase(it);
    if (!callback.selector) return;
    // After the client's callback has returned, as the phone's deferred perform does; not
    // after a logout that came in between.
    std::weak_ptr<TwitterModule> weak = weak_from_this();
    // The counter is captured by value: if it was 3 when posted and a logout makes it 4, the
    // answer is dropped. A target that has gone away in the meantime is skipped.
    platform::MainLoop::main().post([weak, logouts = logouts_, callback, result] {
        auto self = weak.lock();
        if (!self || self->logouts_ != logouts) return;
        if (auto target = callback.target.lock()) callback.selector(target.get(), result);
    });
}

void TwitterModule::accessTokenReceivedForRequest(const platform::social::OAuthToken& token,
                                                  const std::string& identifier) {
    // Set on the client before the waiting callback is answered, so a target that sends at once
    // already has a token.
    if (twitterEngine_) twitterEngine_->setAccessToken(token);
    storeAccessToken(platform::SecretStore::standard(), token);
    answerWaitingTarget(identifier, platform::Value(true));
}

void TwitterModule::requestSucceeded(const std::string& identifier) { answerWaitingTarget(identifier, platform::Value(true)); }

std::string TwitterModule::failureReason(const platform::social::RequestError& error) {
    if (error.code == 401 || error.code == 403) return credentialsWrongText();
    // A positive code is an HTTP status and is judged before the transfer error: 500 gives "Server
    // error 500", while a code of 0 falls through to the switch.
    if (error.code > 0)
        return KVFillFormat(KVLocalizedString("Server error %d", "Short reason of a failed request: the service answered with this HTTP status"),
                            {error.code});
    switch (error.transfer) {
        case platform::HttpError::TimedOut:
            return KVLocalizedString("Timed out", "Short reason of a failed request: no answer within its time limit");
        case platform::HttpError::CannotResolveHost:
            return KVLocalizedString("Server not found", "Short reason of a failed request: the service's name cannot be looked up");
        case platform::HttpError::TooLarge:
            return KVLocalizedString("Answer too large", "Short reason of a failed request: the service answered with too much");
        case platform::HttpError::InvalidRequest:
            return KVLocalizedString("Not sent", "Short reason of a failed request: the request could not be sent safely");
        default: return KVLocalizedString("No Connection", "No Connection");
    }
}

std::string TwitterModule::failureReasonOfAnswer(const platform::Value& answer) {
    // Anything but a dictionary gives an empty string, which notifyStatusUpdateDone turns into the
    // credentials text.
    return answer.isDictionary() ? answer["reason"].toString() : std::string();
}

void TwitterModule::requestFailedWithError(const std::string& identifier, const platform::social::RequestError& error) {
    // 401 and 403 count as the service rejecting the account. A waiting callback then gets plain
    // false, whereas a 503 gives it a dictionary with the reason "Server error 503".
    const bool refused = error.code == 401 || error.code == 403;
    if (requestDictionary_.count(identifier)) {
        // Whatever went wrong, whoever waits hears of it.
        answerWaitingTarget(identifier, refused ? platform::Value(false)
                                                : platform::Value(platform::Dictionary{
                                                      {"success", false}, {"reason", failureReason(error)}}));
        return;
    }
    // The token request of a send: only a refusal is told here; any other failure ends the
    // status update queued behind it, which is told as that update's failure.
    if (!refused) return;
    auto& l = *KVLocalization::sharedLocalization();
    KVAlertView::make(0, l.localizedStringWithKeyComment("Twitter Connection Error", "Twitter Conntection Error Title"),
                      l.localizedStringWithKeyComment("Twitter username and/or password incorrect", "login failed message"),
                      {l.localizedStringWithKeyComment("OK", "OK")}, nullptr)
        ->show();
}
