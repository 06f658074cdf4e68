#include "framework/server/operations/KVServerRequestResetPassword.h"

#include "framework/server/KVServerLoginDelegate.h"

KVServerRequestResetPassword::KVServerRequestResetPassword(std::string email,
                                                           std::shared_ptr<KVServerResetPasswordDelegate> delegate)
    : KVServerOperation("/auth/resetPassword", "POST", platform::Dictionary{{"email", email}}),
      email_(std::move(email)),
      delegate_(std::move(delegate)) {}

platform::Value KVServerRequestResetPassword::handleResponseStatusCode2xx(int, const platform::Value&) {
    if (auto d = delegate_) {
        if (performOnMainAndWait([d, email = email_] { d->resetPasswordRequestDidSucceedForEmail(email); })) markAnswered();
    }
    return {};
}

bool KVServerRequestResetPassword::handleResponseStatusCodeOthers(int statusCode, const std::string&) {
    if (auto d = delegate_) {
        if (performOnMainAndWait(
                [d, email = email_, statusCode] { d->resetPasswordRequestDidFailForEmailStatusCode(email, statusCode); }))
            markAnswered();
    }
    return true;
}
