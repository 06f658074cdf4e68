/*
 * Answers each audience question from the shared position module or the framework's current user,
 * read afresh on every call. A missing link in either chain gives a neutral value instead of a
 * failure.
 */
#include "app/promo/AdAudience.h"

#include <memory>

#include "app/tools/Tools.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVUser.h"

namespace promo {

namespace {

std::shared_ptr<KVUser> currentUser() {
    auto framework = KVFramework::sharedKVFramework();
    auto delegate = framework ? framework->delegate() : nullptr;
    return delegate ? delegate->currentUser() : nullptr;
}

}  // namespace

// A real position at latitude 0, longitude 0 looks the same as no position.
std::pair<double, double> adLocation() {
    auto gps = GPSModule::sharedGPSModule();
    const platform::LocationRef location = gps ? gps->mostRecentLocation() : nullptr;
    if (!location) return {0, 0};
    return {location->latitude, location->longitude};
}

std::string adAge() {
    auto user = currentUser();
    if (!user || !user->birthday()) return {};
    return std::to_string(Tools::ageFromBirthday(user->birthday()->secondsSince1970));
}

// Unlike adAge, this leaves out a local user even when one exists.
std::string adGender() {
    auto user = currentUser();
    if (!user || user->isLocal()) return {};
    return user->genderIsMale() ? "M" : "F";
}

}  // namespace promo
