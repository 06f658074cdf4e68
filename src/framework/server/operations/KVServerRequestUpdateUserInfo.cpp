/*
 * Turns a user record into the texts of a profile update. The body is built once, while the
 * constructor runs, so later changes to the user are not sent.
 */
#include "framework/server/operations/KVServerRequestUpdateUserInfo.h"

#include "framework/records/KVUser.h"
#include "framework/server/operations/KVServerRequestBodies.h"
#include "platform/Locale.h"

namespace {

platform::Value profileBody(const KVUser& user) {
    platform::Value body = platform::Dictionary{};
    // An empty name leaves its key out rather than sending an empty text.
    if (!user.firstname().empty()) body.set("firstName", user.firstname());
    if (!user.lastname().empty()) body.set("lastName", user.lastname());
    // Centimetres become metres with two decimals: 178 is sent as "1.78".
    body.set("height", kvserver::format("%.2f", user.heightInCm() / 100.0f));
    body.set("weight", kvserver::format("%.2f", user.weightInKg()));
    body.set("gender", user.genderIsMale() ? "M" : "F");
    // Without a birthday the key is still sent, as "0".
    body.set("birthday", user.birthday() ? kvserver::millisecondsText(*user.birthday()) : std::string("0"));
    body.set("unit", kvserver::unitText());
    if (const std::string country = platform::Locale::current().countryCode(); !country.empty())
        body.set("countryCode", country);
    return body;
}

}  // namespace

KVServerRequestUpdateUserInfo::KVServerRequestUpdateUserInfo(const KVUser& user)
    : KVServerOperation(kvserver::format("/users/%lld", static_cast<long long>(user.globalId())), "POST",
                        profileBody(user)) {}
