/*
 * Keeps the live grade and the rate of climb and posts each value it is given, without a sender
 * object. A repeated value is posted again, since nothing compares it with the old one.
 */
#include "framework/modules/KVFGradeModule.h"

#include "framework/core/KVNotifications.h"

KV_REGISTER_MODULE(KVFGradeModule)

void KVFGradeModule::setCurrentGradeNumber(float degrees) {
    currentGrade_ = degrees;
    platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyCurrentGradeChanged, nullptr, degrees);
}

void KVFGradeModule::setCurrentRateOfClimbNumber(float metresPerSecond) {
    currentRateOfClimb_ = metresPerSecond;
    platform::NotificationCenter::defaultCenter().postWithUserObject(kNotifyCurrentRateOfClimbChanged, nullptr,
                                                                    metresPerSecond);
}
