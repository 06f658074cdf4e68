/*
 * Signs a user in by e-mail and password or by a Facebook token, and remembers which it was so
 * that a 2xx answer reaches the matching delegate method. An accepted login does not deliver its
 * own result: the callback is passed on to the user-info request. Refusals and failures end here
 * with a dictionary whose "success" is false.
 */
#include "framework/server/operations/KVServerRequestLogin.h"

#include "framework/common/KVLocalization.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerLoginDelegate.h"
#include "framework/server/KVServerModule.h"
#include "framework/session/KVAlertView.h"

// The body takes copies of both strings before they are moved into the members, which are kept for
// the delegate call after a 2xx answer.
KVServerRequestLogin::KVServerRequestLogin(std::string email, std::string password)
    : KVServerOperation("/auth/login", "POST", platform::Dictionary{{"email", email}, {"password", password}}),
      email_(std::move(email)),
      password_(std::move(password)) {}

KVServerRequestLogin::KVServerRequestLogin(std::string facebookAccessToken)
    : KVServerOperation("/auth/loginFb", "POST",
                        platform::Dictionary{{"accessToken", facebookAccessToken}, {"tokenType", "OAuth2.0"}}),
      isFacebookLogin_(true) {}

platform::Value KVServerRequestLogin::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    const std::uint64_t userId = answer["userId"].toUInt();
    auto user = currentUser();
    // A stored user whose userId() is -1 is not compared, so any account may sign in. Otherwise
    // the server ids must agree: a stored 7 against an answered 9 is refused.
    if (user && user->userId() != -1 && user->globalId() != userId) {
        // This handler runs on a worker thread, so the alert is built and shown on the main
        // thread.
        performOnMainAndWait([] {
            auto& l = *KVLocalization::sharedLocalization();
            KVAlertView::make(0, l.localizedStringWithKeyComment("Login failed", "Login failed alert title"),
                              l.localizedStringWithKeyComment(
                                  "Local user did not match user you are trying to login. If you want to login with "
                                  "a different user you have to log out first.",
                                  "Login failed local user not global user"),
                              {l.localizedStringWithKeyComment("OK", "OK")}, nullptr)
                ->show();
        });
        // Returning here keeps a refused login from reaching the delegate or queuing the user-info
        // request.
        return platform::Dictionary{{"success", false}, {"reason", "notSameUser"}};
    }
    // The target is the login delegate the server module set.
    if (auto target = theTarget().lock()) {
        // The cast checks nothing, so the target has to be a KVServerLoginDelegate. The locked
        // pointer keeps it alive during the call.
        auto* delegate = static_cast<KVServerLoginDelegate*>(target.get());
        if (isFacebookLogin_)
            delegate->userLoggedInUsingFacebookAsGlobalUserWithId(userId);
        else
            delegate->userLoggedInWithEmailAndPasswordAsGlobalUserWithId(email_, password_, userId);
    }
    // The user-info request queued behind delivers the final result, or its failure.
    KVServerCallback next = handOverCallback();
    if (auto m = module()) m->updateUserFromServerTargetSelector(userId, next);
    return {};
}

// A 503 carries the no-connection text, a 401 only "success": false. Returning true marks the
// status as dealt with.
bool KVServerRequestLogin::handleResponseStatusCodeOthers(int statusCode, const std::string&) {
    // A service that failed is told as the failure it is, not as a wrong password.
    if (statusCode >= 500) handBack(platform::Dictionary{{"success", false}, {"message", noConnectionText()}});
    else handBack(platform::Dictionary{{"success", false}});
    return true;
}

// Gives the same dictionary as a status of 500 or more, so the receiver has one case to handle for
// both.
void KVServerRequestLogin::notifyNetworkConnectionFailed() {
    handBack(platform::Dictionary{{"success", false}, {"message", noConnectionText()}});
    KVServerOperation::notifyNetworkConnectionFailed();
}
