#pragma once
// The grade module: follows the ride; grade and rate of climb come with the analysis subsystem.
// Until then it holds the two live values and announces each new one.
#include "framework/core/KVModule.h"
#include "framework/core/KVSessionAwareObject.h"

class KVFGradeModule : public KVModule, public KVSessionAwareObject {
    KV_MODULE(KVFGradeModule)
public:
    // Degrees of inclination (atan of rise over run).
    float currentGrade() const { return currentGrade_; }
    // Metres per second: gain minus loss over the ride's elapsed seconds.
    float currentRateOfClimb() const { return currentRateOfClimb_; }
    // Each posts its notification with the new number as payload and no object.
    void setCurrentGradeNumber(float degrees);
    void setCurrentRateOfClimbNumber(float metresPerSecond);

private:
    float currentGrade_ = 0;
    float currentRateOfClimb_ = 0;
};
