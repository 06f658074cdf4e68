/*
 * Sends a new account to the service. The constructor builds the whole body first and passes it to
 * the base operation, so nothing of the account is kept in a member here. A 2xx answer goes back
 * through the header's override, while the handler below packs any other status it is given into a
 * dictionary.
 */
#include "framework/server/operations/KVServerRequestRegisterUser.h"

#include "framework/server/operations/KVServerRequestBodies.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"

namespace {

platform::Value registrationBody(const std::string& email, const std::string& password, const std::string& firstName,
                                 const std::string& lastName, float heightInM, float weightInKg, bool genderIsMale,
                                 const std::optional<platform::Date>& birthday, const std::string& accessToken) {
    // The personal fields form a dictionary of their own, nested under "userData"; the credentials
    // sit beside it in the outer body.
    platform::Value userData = platform::Dictionary{};
    userData.set("firstName", firstName);
    userData.set("lastName", lastName);
    // Sizes travel as texts with two decimals: a height of 1.8 becomes "1.80".
    userData.set("height", kvserver::format("%.2f", heightInM));
    userData.set("weight", kvserver::format("%.2f", weightInKg));
    userData.set("gender", genderIsMale ? "M" : "F");
    // Without a birthday the key is left out, not sent as empty or zero.
    if (birthday) userData.set("birthday", kvserver::millisecondsText(*birthday));
    userData.set("unit", kvserver::unitText());
    if (const std::string country = platform::Locale::current().countryCode(); !country.empty())
        userData.set("countryCode", country);
    // The first preferred language is used as it is; the empty check matters because front() on an
    // empty list is undefined.
    const auto languages = platform::Bundle::preferredLanguages();
    userData.set("locale", languages.empty() ? std::string("en") : languages.front());

    platform::Value body = platform::Dictionary{};
    // The token type is sent only together with a token.
    if (!accessToken.empty()) {
        body.set("accessToken", accessToken);
        body.set("tokenType", "OAuth2.0");
    }
    body.set("email", email);
    body.set("password", password);
    body.set("userData", std::move(userData));
    return body;
}

}  // namespace

KVServerRequestRegisterUser::KVServerRequestRegisterUser(const std::string& email, const std::string& password,
                                                         const std::string& firstName, const std::string& lastName,
                                                         float heightInM, float weightInKg, bool genderIsMale,
                                                         std::optional<platform::Date> birthday,
                                                         const std::string& accessToken)
    : KVServerOperation("/auth/register", "POST",
                        registrationBody(email, password, firstName, lastName, heightInM, weightInKg, genderIsMale,
                                         birthday, accessToken)) {}

bool KVServerRequestRegisterUser::handleResponseStatusCodeOthers(int statusCode, const std::string&) {
    handBack(platform::Dictionary{{"response", platform::Dictionary{{"status", statusCode}}}});
    return true;
}
