#pragma once
// What paused a ride: the payload of "kNotifySessionPaused" and "kNotifySessionPausedUI".
#include <cstdint>

class KVSessionPause {
public:
    static constexpr int32_t kTriggerUser = 1;          // slider, headset remote, low battery
    static constexpr int32_t kTriggerAutomatic = 2;     // wheel-speed sensor, camera
    static constexpr int32_t kTriggerPositionAutoPause = 3;

    KVSessionPause() = default;
    explicit KVSessionPause(int32_t trigger) : pauseTrigger_(trigger) {}

    // 0 until set; see the constants
    int32_t pauseTrigger() const { return pauseTrigger_; }
    void setPauseTrigger(int32_t v) { pauseTrigger_ = v; }

private:
    int32_t pauseTrigger_ = 0;
};
