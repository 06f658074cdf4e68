/*
 * Builds a user's display name and a one-line description from the stored fields, changing none of
 * them.
 */
#include "framework/records/KVUser.h"

#include "framework/common/KVLocalization.h"
#include "framework/records/KVRecordFormat.h"

std::string KVUser::fullname() const {
    if (isLocal_) return KVLocalizedStringWithComment("User", "Placeholder for the name if user is local");
    return firstname_ + " " + lastname_;
}

std::string KVUser::description() const {
    // The signed cast turns kNoGlobalId into -1 in the text.
    return fullname() + ": " + (birthday_ ? kvDateDescription(*birthday_) : std::string("(null)")) + ", " +
           (genderIsMale_ ? "male" : "female") +
           kvFormat(", %.1f kg, %.1f cm, ", weightInKg_, heightInCm_) + (isLocal_ ? "local user" : "non local user") +
           kvFormat(", %lld", static_cast<long long>(globalId_));
}
