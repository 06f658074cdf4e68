#pragma once
// POST "/auth/checkUserExist" with {"email"} when an e-mail is given, else {"fbUserId"}; the
// parsed answer goes back unchanged.
#include <string>

#include "framework/server/KVServerOperation.h"

class KVServerRequestCheckUserExist : public KVServerOperation {
public:
    KVServerRequestCheckUserExist(const std::string& email, const std::string& facebookUserId)
        : KVServerOperation("/auth/checkUserExist", "POST",
                            email.empty() ? platform::Dictionary{{"fbUserId", facebookUserId}}
                                          : platform::Dictionary{{"email", email}}) {}
    platform::Value handleResponseStatusCode2xx(int, const platform::Value& answer) override { return answer; }
};
