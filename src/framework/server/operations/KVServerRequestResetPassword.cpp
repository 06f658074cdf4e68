/*
 * Asks for a password reset and reports the outcome through a weakly held delegate on the main
 * thread.
 */
#include "framework/server/operations/KVServerRequestResetPassword.h"

#include "framework/server/KVServerLoginDelegate.h"

// The base is initialised before the members, so the body copies the email before it is moved into
// email_. hasDelegate_ records whether a delegate was given at all, which an expired weak pointer
// could no longer tell.
KVServerRequestResetPassword::KVServerRequestResetPassword(std::string email,
                                                           std::shared_ptr<KVServerResetPasswordDelegate> delegate)
    : KVServerOperation("/auth/resetPassword", "POST", platform::Dictionary{{"email", email}}),
      email_(std::move(email)),
      delegate_(delegate),
      hasDelegate_(delegate != nullptr) {}

// The answer counts as given only when the main-thread call reports true.
platform::Value KVServerRequestResetPassword::handleResponseStatusCode2xx(int, const platform::Value&) {
    if (hasDelegate_) {
        if (performOnMainAndWait([weak = delegate_, email = email_] {
                if (auto d = weak.lock()) d->resetPasswordRequestDidSucceedForEmail(email);
            }))
            markAnswered();
    }
    return {};
}

bool KVServerRequestResetPassword::handleResponseStatusCodeOthers(int statusCode, const std::string&) {
    if (hasDelegate_) {
        if (performOnMainAndWait([weak = delegate_, email = email_, statusCode] {
                if (auto d = weak.lock()) d->resetPasswordRequestDidFailForEmailStatusCode(email, statusCode);
            }))
            markAnswered();
    }
    return true;
}
