#pragma once
// Ascent and descent with hysteresis: a climb or a descent begins only after a change of at
// least `threshold` metres from the reference; once in it, every further step the same way
// counts, and smaller turns back are ignored. Jumps above 40 m and source changes restart.
#include <string>

#include "framework/elevation/KVElevationCalculatorProtocol.h"

class KVStatefulElevationCalculator : public KVElevationCalculatorProtocol {
public:
    enum State : int32_t { Start = 0, Gain = 1, Loss = 2 };
    static constexpr float kMaxStep = 40.0f;

    static std::string nameForState(int32_t state);

    void addElevationFromSource(float elevation, int32_t source) override;
    float elevationGain() const override { return elevationGain_; }
    void setElevationGain(float metres) override { elevationGain_ = metres; }
    float elevationLoss() const override { return elevationLoss_; }
    void setElevationLoss(float metres) override { elevationLoss_ = metres; }

    float threshold() const { return threshold_; }
    void setThreshold(float metres) { threshold_ = metres; }
    int32_t state() const { return state_; }
    float lastElevation() const { return lastElevation_; }
    int32_t lastElevationSource() const { return lastElevationSource_; }

private:
    int32_t state_ = Start;
    float lastElevation_ = static_cast<float>(kUndefinedValue);
    int32_t lastElevationSource_ = kElevationSourceNone;
    float elevationGain_ = 0;
    float elevationLoss_ = 0;
    float threshold_ = 0;
};
