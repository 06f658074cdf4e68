/*
 * Decides when a spoken workout event is due and plays it through notifications. The owner polls
 * isEventReached() with the running session and calls executeEvent() once it answers true; the
 * item does not remember having fired, so the owner must drop it.
 */
#include "framework/goals/KVWorkoutEventItem.h"

#include <cstdio>

#include "framework/common/KVUnitConverter.h"
#include "framework/core/KVNotifications.h"
#include "framework/device/KVAudioSessionModule.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"

std::shared_ptr<KVWorkoutEventItem> KVWorkoutEventItem::workoutEventItem() {
    return std::make_shared<KVWorkoutEventItem>();
}

std::shared_ptr<KVWorkoutEventItem> KVWorkoutEventItem::distanceWorkoutEventItem() {
    auto e = std::make_shared<KVWorkoutEventItem>();
    e->setBaseType(kBaseDistance);
    return e;
}

// Reaching the mark exactly counts, and a base type other than the two known ones is never
// reached.
bool KVWorkoutEventItem::isEventReached(const KVSession& session) const {
    if (baseType_ == kBaseDuration) return session.durationInMilliseconds() >= duration_;
    if (baseType_ == kBaseDistance) return session.distanceInMeter() >= distance_;
    return false;
}

// Locking and activating come before the text is posted, so the queue and the audio session are
// ready when it is spoken.
void KVWorkoutEventItem::executeEvent() const {
    auto& nc = platform::NotificationCenter::defaultCenter();
    if (lock_) nc.post(kNotifyLockVoiceFeedbackQueueForHighPriorityTexts);
    if (activate_)
        if (auto audio = KVAudioSessionModule::sharedKVAudioSessionModule()) audio->setActive();
    nc.post(kNotifyVoiceFeedbackTextWithObjectAndPriority, this,
            platform::Dictionary{{"vfbText", vfbString_}, {"priority", 1}});
    auto& loop = platform::MainLoop::main();
    // The delayed calls capture nothing of the item, so it may be destroyed before the three
    // seconds are over.
    if (deactivate_)
        loop.callAfter(kReleaseDelaySeconds, [] {
            if (auto audio = KVAudioSessionModule::sharedKVAudioSessionModule()) audio->setInActive();
        });
    if (unlock_) loop.callAfter(kReleaseDelaySeconds, [] { unlockVFB(); });
}

void KVWorkoutEventItem::unlockVFB() {
    platform::NotificationCenter::defaultCenter().post(kNotifyUnlockVoiceFeedbackQueueForHighPriorityTexts);
}

std::string KVWorkoutEventItem::description() const {
    char buf[96];
    if (baseType_ == kBaseDistance) {
        // Metres become kilometres with two decimals: 1500 m prints as 1.50 km.
        std::snprintf(buf, sizeof buf, "distance = %.02f km", distance_ * 0.001);
    } else {
        std::snprintf(buf, sizeof buf, "duration = %s", KVUnitConverter::mmssStringFromDuration(duration_).c_str());
    }
    char flags[64];
    std::snprintf(flags, sizeof flags, "(%d, %d, %d, %d) ", activate_, deactivate_, lock_, unlock_);
    return std::string("WK > KVWorkoutEventItem (") + flags + buf + ", vfbString = " + vfbString_ + ")";
}
