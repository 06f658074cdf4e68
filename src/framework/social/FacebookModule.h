#pragma once
// The social network: the rider's login (through the network's own page, answered by the
// address the program is opened with) with one of two permission sets, and posts of rides,
// routes and training-plan purchases whose content the web service prepares. Listeners hear of
// logins, token changes and post results; notifications tell everyone else.
//
// The access token and its expiry live in the secret store ("facebookAccessToken",
// "facebookExpirationDate"), never in the user defaults; the permissions granted to the token
// are kept in the user defaults under one fixed key with a hash of the token, never under the
// token itself. What an earlier version left in the user defaults moves there at set-up.
//
// Every graph request has a time limit (the configuration's "socialNetworkTimeoutSeconds", 20 s
// without it). A ride post the module takes on ends, whatever happens on the way, with
// "kNotifyFacebookStatusUpdateDone", "kNotifyFacebookStatusUpdateCanceled" (the editor was
// cancelled) or "kNotifyFacebookRequestFailed": after a failed graph request its userObject is the
// error ("code", "message", "body") with the rider's words under "reason"; a post that never
// reached the graph carries only "reason" when there is one to tell (the web service's failure).
//
// The token is also read by the web service's sign-in through the social network and by the
// live-tracking start. Main thread only, but for accessToken().
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/core/KVMessageEditingViewDelegate.h"
#include "framework/core/KVModule.h"
#include "framework/server/KVServerCallback.h"
#include "framework/social/FacebookModuleDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "platform/social/SocialGraphSession.h"

class KVSession;

class FacebookModule : public KVModule,
                       public platform::social::SocialGraphSessionDelegate,
                       public platform::social::SocialGraphRequestDelegate,
                       public KVMessageEditingViewDelegate,
                       public std::enable_shared_from_this<FacebookModule> {
    KV_MODULE(FacebookModule)
public:
    static constexpr const char* kAccessTokenKey = "facebookAccessToken";
    static constexpr const char* kExpirationDateKey = "facebookExpirationDate";
    static constexpr const char* kPermissionsKey = "facebookGrantedPermissions";
    static constexpr double kExtendTokenDelaySeconds = 5.0;
    static constexpr double kForegroundCheckDelaySeconds = 0.5;
    // In the user object of "kNotifyFacebookConnectDialogCanceled" when the login page could not
    // be opened at all (the desktop has no browser): the page's address.
    static constexpr const char* kUnopenedURLKey = "unopenedURL";
    static constexpr const char* kTimeoutConfigKey = "socialNetworkTimeoutSeconds";
    static constexpr double kMaxTimeoutSeconds = 120;
    // In the user object of "kNotifyFacebookRequestFailed": what the rider is told.
    static constexpr const char* kReasonKey = "reason";

    // A graph request held back until the post permissions are granted.
    struct HeldBackRequest {
        std::string path;
        platform::Dictionary params;
        std::string httpMethod;
        std::weak_ptr<platform::social::SocialGraphRequestDelegate> fbDelegate;
    };

    ~FacebookModule() override;

    // Set-up: the session with the framework's application id, the stored token, the
    // notifications, and a token extension 5 s later.
    void initializeAfterSettingsAndDelegateHaveBeenSet() override;

    void addDelegate(const std::weak_ptr<FacebookModuleDelegate>& listener);
    void removeDelegate(const FacebookModuleDelegate* listener);

    // Posting.
    bool shouldSendFacebookUpdate() const { return isSessionValid(); }
    void requestFBPostContent(const platform::Notification& notification);
    void requestFBPostContentWithSessionCompetitionRankUserMessage(const std::shared_ptr<KVSession>& session, int rank,
                                                                   const std::string& userMessage);
    void requestFBRoutePostContent(const platform::Notification& notification);
    void requestFBPostContentWithRouteUserMessage(const std::string& routeId, const std::string& userMessage);
    // A KVServerFacebookPostContent (or nothing).
    void fbPostContentReceived(const platform::Value& content);
    void requestTrainingPlanPurchasedFBPostContent(const platform::Notification& notification);
    void requestFacebookFriendsWithCompletionHandler(std::function<void(const platform::Value& friends)> completion);
    void reportInstallWithFacebookAppId(const std::string& appId);

    void showEditMessageControllerWithMsg(const std::string& text);
    void didEndEditingSuccessfullyWithMessage(const std::string& message) override;
    void didCancelEditing() override;

    // Sends the request now, or, when the post permissions are missing and their login has just
    // been started, holds it back (null) and sends it after the login.
    std::shared_ptr<platform::social::SocialGraphRequest> requestWithGraphPathAndParamsAndHttpMethodAndDelegate(
        const std::string& path, platform::Dictionary params, const std::string& httpMethod,
        std::weak_ptr<platform::social::SocialGraphRequestDelegate> delegate);
    void newCredentialsFromURLOpen(const platform::Notification& notification);

    // The client's callbacks.
    void fbDidLogin() override;
    void fbDidNotLogin(bool cancelled) override;
    void fbDidLogout() override {}
    void fbDidExtendTokenExpiresAt(const std::string& accessToken, const platform::Date& expiresAt) override;
    void fbSessionInvalidated();
    void requestDidLoad(platform::social::SocialGraphRequest& request, const platform::Value& result) override;
    void requestDidFailWithError(platform::social::SocialGraphRequest& request,
                                 const platform::social::RequestError& error) override;
    // The rider's words for a failed graph request ("No Connection", "Timed out", "Server error
    // 500", ...), as the microblogging module words its own.
    static std::string failureReason(const platform::social::RequestError& error);

    // Login and logout.
    bool loginToFB() { return requestLoginPermissionsIfNeeded(); }
    bool requestLoginPermissionsIfNeeded();
    bool requestPostPermissionsIfNeeded();
    void requestPostPermissions();
    void logout() { clearLocalAccessToken(); }
    // Forgets the token and ends the login under way (endLoginUnderWay); a token extension
    // still under way is dropped when it answers.
    void clearLocalAccessToken();
    // A logout ("kNotifyLogout", and clearLocalAccessToken): the login the rider started ends as
    // one abandoned, and an answer from its page that still comes is not taken.
    void endLoginUnderWay();
    bool isConnected() const { return isSessionValid(); }
    bool isSessionValid() const;
    bool loginPermissionsGranted() const;
    bool postPermissionsGranted() const;
    bool authorizationInProgress() const { return authorizationInProgress_; }
    // Permissions granted to a token (nullopt list: forget them).
    void setPermissionsForAccessToken(const std::optional<std::vector<std::string>>& permissions,
                                      const std::string& token);
    std::optional<std::vector<std::string>> permissionsForAccessToken(const std::string& token) const;

    // The current token ("" when none); any thread.
    std::string accessToken() const;

    void willEnterForeground();
    void applicationDidBecomeActive();
    void delayedCheckIfForeground();

    const std::shared_ptr<platform::social::SocialGraphSession>& facebook() const { return facebook_; }
    const std::optional<HeldBackRequest>& requestToSendDictionary() const { return requestToSend_; }
    const std::set<std::string>& loginPermissions() const { return loginPermissions_; }
    const std::set<std::string>& postPermissions() const { return postPermissions_; }
    const std::shared_ptr<KVSession>& sessionToPost() const { return sessionToPost_; }
    int competitionRankToPost() const { return competitionRankToPost_; }
    const std::string& routeIdToPost() const { return routeIdToPost_; }

private:
    void registerNotifications();
    void moveStoredLoginOutOfUserDefaults();
    void storeLogin(const std::string& token, const std::optional<platform::Date>& expires);
    bool permissionsGranted(const std::set<std::string>& wanted) const;
    void authorize(const std::set<std::string>& permissions);
    // The login page never opened (its address when the opener refused it): the login ends.
    void loginPageNotOpened(const std::string& address);
    void notifyDelegates(const std::function<void(FacebookModuleDelegate&)>& call);
    // A post that cannot reach the graph: "kNotifyFacebookRequestFailed" with the reason, if any.
    void postFailed(const std::string& reason);
    KVServerCallback contentCallback();

    std::shared_ptr<platform::social::SocialGraphSession> facebook_;
    bool authorizationInProgress_ = false;
    std::optional<HeldBackRequest> requestToSend_;
    std::shared_ptr<KVSession> sessionToPost_;
    int competitionRankToPost_ = -1;
    std::string routeIdToPost_;
    std::set<std::string> loginPermissions_{"user_birthday", "email"};
    std::set<std::string> postPermissions_{"user_birthday", "email", "publish_actions"};
    std::vector<std::weak_ptr<FacebookModuleDelegate>> delegates_;
    bool installReported_ = false;
    platform::ObserverBag observers_;
};
