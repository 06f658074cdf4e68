#pragma once
// POST "/auth/register": the new account with its user data, and the social-network token when
// the account comes from there. The parsed answer goes back unchanged; any other status as
// {"response": {"status": code}}.
#include <optional>
#include <string>

#include "framework/server/KVServerOperation.h"

class KVServerRequestRegisterUser : public KVServerOperation {
public:
    KVServerRequestRegisterUser(const std::string& email, const std::string& password, const std::string& firstName,
                                const std::string& lastName, float heightInM, float weightInKg, bool genderIsMale,
                                std::optional<platform::Date> birthday, const std::string& accessToken);
    platform::Value handleResponseStatusCode2xx(int, const platform::Value& answer) override { return answer; }
    bool handleResponseStatusCodeOthers(int statusCode, const std::string& responseData) override;
};
