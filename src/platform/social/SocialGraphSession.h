#pragma once
// The social network's client: a login through the network's own page, opened outside the
// program and answered by the address the program is opened with; the access token with its
// expiry; graph requests made with the token.
//
// Login: authorize() opens <dialog base>?client_id=..&redirect_uri=fb<app id><suffix>://authorize
// &response_type=token,granted_scopes&scope=..&state=.. outside; the network answers by opening
// the redirect address with "access_token", "expires_in" (seconds; 0 or none: no expiry),
// "granted_scopes" and the same "state" (or "error" and "error_reason"), after "#" or "?".
// handleOpenURL() takes that address; an answer whose state is not the pending login's is not
// taken. Graph requests go to <graph base>/<path> with "access_token" added: GET and DELETE in
// the query, POST as a form. Token extension: GET <graph base>/oauth/access_token with
// "grant_type" "fb_exchange_token", "client_id" and "fb_exchange_token".
//
// Tokens travel only over HTTPS (or to this machine): other base addresses fail every call
// without sending it, and nothing is logged. Every request has a time limit (connecting, a
// stalled answer and the whole exchange), so each is answered, at the latest when it has passed. Requests run one at a time on the session's own
// queue; every answer reaches its delegate on the main thread. The token is readable from any
// thread; everything else is main-thread work.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "platform/social/RequestError.h"

namespace platform {
class SerialQueue;
}

namespace platform::social {

class SocialGraphRequest;

class SocialGraphSessionDelegate {
public:
    virtual ~SocialGraphSessionDelegate() = default;
    virtual void fbDidLogin() = 0;
    virtual void fbDidNotLogin(bool cancelled) = 0;
    virtual void fbDidExtendTokenExpiresAt(const std::string& accessToken, const Date& expiresAt) = 0;
    virtual void fbDidLogout() {}
};

class SocialGraphRequestDelegate {
public:
    virtual ~SocialGraphRequestDelegate() = default;
    // The parsed answer (a text when it was no JSON).
    virtual void requestDidLoad(SocialGraphRequest& request, const Value& result) = 0;
    // error.body is {"code": HTTP status, "body": parsed answer}, as the network attaches it.
    virtual void requestDidFailWithError(SocialGraphRequest& request, const RequestError& error) = 0;
};

class SocialGraphRequest {
public:
    SocialGraphRequest(std::string graphPath, Dictionary params, std::string httpMethod,
                       std::weak_ptr<SocialGraphRequestDelegate> delegate)
        : graphPath_(std::move(graphPath)), params_(std::move(params)), httpMethod_(std::move(httpMethod)),
          delegate_(std::move(delegate)) {}
    const std::string& graphPath() const { return graphPath_; }
    const Dictionary& params() const { return params_; }
    const std::string& httpMethod() const { return httpMethod_; }
    const std::weak_ptr<SocialGraphRequestDelegate>& delegate() const { return delegate_; }

private:
    std::string graphPath_;
    Dictionary params_;
    std::string httpMethod_;
    std::weak_ptr<SocialGraphRequestDelegate> delegate_;
};

class SocialGraphSession : public std::enable_shared_from_this<SocialGraphSession> {
public:
    static constexpr double kTimeoutSeconds = 20.0;  // unless set otherwise
    // A valid token is extended at most once a day.
    static constexpr double kExtendAfterSeconds = 24 * 3600.0;

    struct Options {
        std::string appId;
        std::string urlSchemeSuffix;
        std::string dialogBaseUrl;  // the login page
        std::string graphBaseUrl;   // "https://graph.example.com"
    };

    static std::shared_ptr<SocialGraphSession> make(Options options, std::weak_ptr<SocialGraphSessionDelegate> delegate);
    ~SocialGraphSession();

    // Where the login page is opened: the program installs ui::Application's openURL; without
    // an opener the address is only remembered (lastOpenedURL, for tests and headless runs).
    static void setURLOpener(std::function<bool(const std::string&)> opener);
    static std::string lastOpenedURL();

    const Options& options() const { return config_; }
    // The time limit of each request sent from now on, in seconds (> 0).
    void setTimeoutSeconds(double seconds) {
        if (seconds > 0) timeoutSeconds_ = seconds;
    }
    double timeoutSeconds() const { return timeoutSeconds_; }
    // "fb<app id><suffix>"
    std::string urlScheme() const;
    std::string redirectUri() const { return urlScheme() + "://authorize"; }

    std::string accessToken() const;
    void setAccessToken(std::string token);
    std::optional<Date> expirationDate() const;
    void setExpirationDate(std::optional<Date> date);
    // A token whose expiry lies ahead (on the main loop's clock).
    bool isSessionValid() const;

    // Opens the login page asking for the permissions; false when it could not be opened. When
    // the opener refused the page (no browser), `unopened` gets its address.
    bool authorize(const std::vector<std::string>& permissions, std::string* unopened = nullptr);
    bool isAuthorizing() const { return !pendingState_.empty(); }
    // The login under way is given up: its answer, should it still come, is not taken.
    void cancelLogin() { pendingState_.clear(); }
    // True when the address is this network's login answer (taken or not); the delegate then
    // hears fbDidLogin or fbDidNotLogin.
    bool handleOpenURL(const std::string& address);
    // The permissions the last login reported for its token.
    const std::vector<std::string>& grantedPermissions() const { return granted_; }

    bool shouldExtendAccessToken() const;
    void extendAccessTokenIfNeeded();

    // Forgets the token and its expiry, the login under way and the extension under way (its
    // token is never taken); the delegate hears fbDidLogout.
    void logout();

    std::shared_ptr<SocialGraphRequest> requestWithGraphPath(const std::string& graphPath, Dictionary params,
                                                             const std::string& httpMethod,
                                                             std::weak_ptr<SocialGraphRequestDelegate> delegate);

    // Tests: waits until every request sent so far has been answered (its outcome posted).
    void waitUntilIdle();

private:
    SocialGraphSession() = default;
    void perform(const std::shared_ptr<SocialGraphRequest>& request, const std::string& token);
    void extendFinished(std::uint64_t logouts, const std::string& token, std::optional<double> expiresIn);

    Options config_;
    std::atomic<double> timeoutSeconds_{kTimeoutSeconds};
    std::weak_ptr<SocialGraphSessionDelegate> delegate_;
    mutable std::mutex tokenMutex_;
    std::string token_;
    std::optional<Date> expiration_;
    std::optional<double> lastRefresh_;  // seconds since 1970 of the last login or extension
    bool extending_ = false;
    std::uint64_t logouts_ = 0;  // an extension started before a logout ends without its token
    std::string pendingState_;
    std::vector<std::string> granted_;
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace platform::social
