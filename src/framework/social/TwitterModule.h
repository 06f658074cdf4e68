#pragma once
// Posts to the microblogging service: ride and route messages whose text the web service
// prepares, and an announcement with a shortened link when a live-tracked ride has started. It
// signs in with the user name and password of the settings (xAuth: traded for an OAuth access
// token, over HTTPS only) and keeps the token in the secret store. Results go out as
// "kNotifyTwitterUpdateDone" / "kNotifyTwitterUpdateCanceled", or to a waiting caller.
//
// Every call has a time limit (the configuration's "microblogTimeoutSeconds", 20 s without
// it), and every failure reaches whoever waits: a waiting caller gets its answer, a status
// update that fails in any way ends as "kNotifyTwitterUpdateCanceled" (its "userObject" the
// reason in the rider's words, none when the rider cancelled).
//
// Main thread, but for the live-tracking announcement, whose link is built and shortened on a
// queue of its own.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/KVMessageEditingViewDelegate.h"
#include "framework/core/KVModule.h"
#include "framework/server/KVServerCallback.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "platform/social/MicroblogClient.h"

class KVSession;
namespace platform {
class SerialQueue;
class SecretStore;
namespace social {
class LinkShortener;
}
}  // namespace platform

class TwitterModule : public KVModule,
                      public platform::social::MicroblogClientDelegate,
                      public KVMessageEditingViewDelegate,
                      public std::enable_shared_from_this<TwitterModule> {
    KV_MODULE(TwitterModule)
public:
    // Where the OAuth package keeps the access token: provider name and prefix.
    static constexpr const char* kProviderName = "ambrevold";
    static constexpr const char* kTokenPrefix = "token";
    static constexpr const char* kTimeoutConfigKey = "microblogTimeoutSeconds";
    static constexpr double kMaxTimeoutSeconds = 120;
    static constexpr const char* kLiveTrackingText =
        "started a @Ambrevold live tracking session. See my progress live and cheer me on";

    ~TwitterModule() override;

    // A user name and a password, neither empty.
    bool isTwitterAvailable() const;
    void initializeWithConsumerKeyConsumerSecretBitlyApiKeyBitlyApiLogin(std::string consumerKey,
                                                                        std::string consumerSecret,
                                                                        std::string bitlyApiKey,
                                                                        std::string bitlyApiLogin);
    void didCreateInFramework(KVFramework& framework, const std::shared_ptr<KVFrameworkSettings>& settings) override;

    void sendTwitterUpdate(const std::string& text);
    void sendTwitterUpdateAfterChecks(const std::string& text);
    void notifyStatusUpdateDone(const platform::Value& done);

    void sendStatusUpdateForSessionAsync(const platform::Notification& notification);
    void sendStatusUpdateForRouteAsync(const platform::Notification& notification);
    void requestTwitterPostContent(const platform::Notification& notification);
    // A KVServerTwitterPostContent, or null.
    void twitterPostContentReceived(const platform::Value& content);

    void liveTrackingStartedWithSession(const platform::Notification& notification);
    void sendStatusUpdateForLiveTrackingSessionStarted(const std::shared_ptr<KVSession>& ride);
    // The short link, or the product's home page when the shortener gives none.
    std::string computeShortURLforLink(const std::string& link);

    void showEditMessageControllerWithMsg(const std::string& text);
    void didEndEditingSuccessfullyWithMessage(const std::string& message) override;
    void didCancelEditing() override;

    // Asks the service for a token with these credentials; the callback's selector later gets,
    // on the main thread, true (token received), false (refused: 401 or 403) or, for any other
    // failure, {"success": false, "reason": the rider's words} (which reads as false too).
    void checkUserCredentialsForUsernameAndPasswordAndNotfiyTargetWithSelector(const std::string& username,
                                                                              const std::string& password,
                                                                              const KVServerCallback& callback);
    // What such an answer says: the reason of a failure other than a refusal, or empty.
    static std::string failureReasonOfAnswer(const platform::Value& answer);
    // The rider's words for a failed call: "Credentials Wrong" for a refusal (401, 403), else
    // what went wrong ("No Connection", "Timed out", "Server error 500", ...).
    static std::string failureReason(const platform::social::RequestError& error);

    // The microblogging client's answers.
    void accessTokenReceivedForRequest(const platform::social::OAuthToken& token, const std::string& identifier) override;
    void requestSucceeded(const std::string& identifier) override;
    void requestFailedWithError(const std::string& identifier, const platform::social::RequestError& error) override;

    const std::shared_ptr<platform::social::MicroblogClient>& twitterEngine() const { return twitterEngine_; }
    const std::string& consumerKey() const { return consumerKey_; }
    const std::string& bitlyApiLogin() const { return bitlyApiLogin_; }
    bool hasCredentials() const { return !consumerKey_.empty() && !consumerSecret_.empty(); }
    std::size_t pendingRequestCount() const { return requestDictionary_.size(); }

    // The stored access token (secret store), and its removal.
    static platform::social::OAuthToken storedAccessToken(platform::SecretStore& secrets);
    static void storeAccessToken(platform::SecretStore& secrets, const platform::social::OAuthToken& token);
    static void removeStoredAccessToken(platform::SecretStore& secrets);
    // The secret store's keys of the access token (to forget it together with other secrets).
    static std::vector<std::string> accessTokenSecretKeys();
    // The account logged out: every request under way ended (endRequestsUnderWay), the
    // client's token and the stored one forgotten.
    void forgetAccessToken();
    // A logout ("kNotifyLogout", and forgetAccessToken): every request under way is ended or
    // disowned. Calls not yet sent are never sent; answers still to come are dropped, a token
    // among them never kept, and whoever waited for one hears nothing more of it.
    void endRequestsUnderWay();

    // Tests: waits until the live-tracking announcements queued so far were handed to the main loop.
    void waitForAnnouncements();

private:
    void registerDelegates();
    void answerWaitingTarget(const std::string& identifier, const platform::Value& result);
    // A status update that cannot go out: "kNotifyTwitterUpdateCanceled" with the reason.
    void cancelUpdate(const std::string& reason);
    void sendUpdateOrCancel(const std::string& text);
    KVServerCallback contentCallback();

    std::string consumerKey_, consumerSecret_, bitlyApiKey_, bitlyApiLogin_;
    std::shared_ptr<platform::social::MicroblogClient> twitterEngine_;
    std::shared_ptr<platform::social::LinkShortener> bitlyHelper_;
    std::shared_ptr<platform::SerialQueue> sendMessagesQueue_;
    std::map<std::string, KVServerCallback> requestDictionary_;
    std::uint64_t logouts_ = 0;  // answers handed out before a logout are not delivered after it
    platform::ObserverBag observers_;
};
