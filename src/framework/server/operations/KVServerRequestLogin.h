#pragma once
// POST "/auth/login" ({"email", "password"}) or "/auth/loginFb" ({"accessToken", "tokenType"}).
// A 2xx answer tells the login delegate at once (worker thread) and queues the user-info
// request, which delivers the final result to loginFinished; a login for another user than
// the stored one is refused with {"success": NO, "reason": "notSameUser"}. Other status codes
// give {"success": NO}, no answer {"success": NO, "message": "No Connection"}.
#include <string>

#include "framework/server/KVServerOperation.h"

class KVServerRequestLogin : public KVServerOperation {
public:
    KVServerRequestLogin(std::string email, std::string password);
    explicit KVServerRequestLogin(std::string facebookAccessToken);

    bool isFacebookLogin() const { return isFacebookLogin_; }

    platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData) override;
    bool handleResponseStatusCodeOthers(int statusCode, const std::string& responseData) override;
    void notifyNetworkConnectionFailed() override;
    using KVServerOperation::notifyNetworkConnectionFailed;

private:
    std::string email_;
    std::string password_;
    bool isFacebookLogin_ = false;
};
