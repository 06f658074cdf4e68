#pragma once
// One spoken event of a workout, fired once the ride reaches a moving duration (baseType 1) or
// a distance (baseType 0).
#include <cstdint>
#include <memory>
#include <string>

class KVSession;

class KVWorkoutEventItem {
public:
    static constexpr int32_t kBaseDistance = 0;
    static constexpr int32_t kBaseDuration = 1;
    // Seconds after speaking until the audio session is released, or the coach unlocked.
    static constexpr double kReleaseDelaySeconds = 3.0;

    static std::shared_ptr<KVWorkoutEventItem> workoutEventItem();          // at a duration
    static std::shared_ptr<KVWorkoutEventItem> distanceWorkoutEventItem();  // at a distance

    int32_t baseType() const { return baseType_; }
    void setBaseType(int32_t v) { baseType_ = v; }
    // ms of moving duration
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    // metres
    float distance() const { return distance_; }
    void setDistance(float v) { distance_ = v; }
    float calories() const { return calories_; }
    void setCalories(float v) { calories_ = v; }
    const std::string& vfbString() const { return vfbString_; }
    void setVfbString(std::string v) { vfbString_ = std::move(v); }
    bool shouldActivateAudioSession() const { return activate_; }
    void setShouldActivateAudioSession(bool v) { activate_ = v; }
    bool shouldDeactivateAudioSession() const { return deactivate_; }
    void setShouldDeactivateAudioSession(bool v) { deactivate_ = v; }
    bool shouldLockVFBQueueForHighPriorityVFB() const { return lock_; }
    void setShouldLockVFBQueueForHighPriorityVFB(bool v) { lock_ = v; }
    bool shouldUnlockVFBQueueForHighPriorityVFB() const { return unlock_; }
    void setShouldUnlockVFBQueueForHighPriorityVFB(bool v) { unlock_ = v; }

    bool isEventReached(const KVSession& session) const;
    // Lock, activate, speak with priority 1, then release and unlock 3 s later, as flagged.
    void executeEvent() const;
    static void unlockVFB();
    std::string description() const;

private:
    int32_t baseType_ = kBaseDuration;
    int32_t duration_ = 0;
    float distance_ = 0;
    float calories_ = 0;
    std::string vfbString_;
    bool activate_ = false;
    bool deactivate_ = false;
    bool lock_ = false;
    bool unlock_ = false;
};
