/*
 * Fetches the current user's profile and copies it into the user object the app already shares.
 * The path is fixed at construction, while the user to be changed is looked up again when the
 * answer arrives. Success and failure are both handed back as a dictionary with "success", so a
 * waiting caller can tell them apart.
 */
#include "framework/server/operations/KVServerRequestGetUserInfo.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/operations/KVServerRequestBodies.h"

namespace {

// Without a delegate or user the path carries kNoGlobalId.
std::string currentUserPath() {
    auto module = KVServerModule::sharedKVServerModule();
    auto delegate = module && module->delegate() ? module->delegate() : KVFramework::sharedKVFramework()->delegate();
    auto user = delegate ? delegate->currentUser() : nullptr;
    const auto id = static_cast<long long>(user ? user->globalId() : KVUser::kNoGlobalId);
    return kvserver::format("/users/%lld", id);
}

}  // namespace

KVServerRequestGetUserInfo::KVServerRequestGetUserInfo() : KVServerOperation(currentUserPath(), "GET", {}) {}

platform::Value KVServerRequestGetUserInfo::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    auto delegate = frameworkDelegate();
    // The user is shared with the main thread's readers: changed and stored there.
    performOnMainAndWait([delegate, answer] {
        auto user = delegate ? delegate->currentUser() : nullptr;
        // With no user left, nothing is stored, yet the operation still hands back success.
        if (!user) return;
        const platform::Value& data = answer["userData"];
        user->setFirstname(data["firstName"].toString());
        user->setLastname(data["lastName"].toString());
        // The service gives metres: 1.82 is stored as about 182 cm.
        user->setHeightInCm(static_cast<float>(data["height"].toDouble()) * 100.0f);
        user->setWeightInKg(static_cast<float>(data["weight"].toDouble()));
        // Any text other than "M" is stored as not male.
        user->setGenderIsMale(data["gender"].toString() == "M");
        // Whole seconds; a user without birthday keeps none rather than 1 January 1970.
        if (data["birthday"].isNull())
            user->setBirthday(std::nullopt);
        else
            user->setBirthday(platform::Date{static_cast<double>(data["birthday"].toInt() / 1000)});
        // An answer without settings leaves the stored connection flag as it was.
        if (answer.contains("userSettings"))
            user->setIsConnectedToMyFitnessPal(answer["userSettings"]["myFitnessPalConnected"].toBool());
        // Called last, so the delegate sees the user with every field updated.
        delegate->userUpdatedWithDataFromServer(user);
    });
    return platform::Dictionary{{"success", true}};
}

bool KVServerRequestGetUserInfo::handleResponseStatusCodeOthers(int statusCode, const std::string&) {
    // A login waits for this answer: a service that failed is not told as a wrong password.
    if (statusCode >= 500) handBack(platform::Dictionary{{"success", false}, {"message", noConnectionText()}});
    else handBack(platform::Dictionary{{"success", false}});
    return true;
}
