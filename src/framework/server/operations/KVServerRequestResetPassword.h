#pragma once
// POST "/auth/resetPassword" with {"email"}. The delegate (not held: the screen that asked may be
// gone by the answer, and is then told nothing) hears success or the status code on the main
// thread; without an answer it hears nothing and the failure is broadcast.
#include <memory>
#include <string>

#include "framework/server/KVServerOperation.h"

class KVServerResetPasswordDelegate;

class KVServerRequestResetPassword : public KVServerOperation {
public:
    KVServerRequestResetPassword(std::string email, std::shared_ptr<KVServerResetPasswordDelegate> delegate);
    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    bool handleResponseStatusCodeOthers(int statusCode, const std::string& responseData) override;

private:
    std::string email_;
    std::weak_ptr<KVServerResetPasswordDelegate> delegate_;
    bool hasDelegate_;
};
