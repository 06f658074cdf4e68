#pragma once
// Detects standing still from a stream of speeds: after a warm-up, a standing phase (speed at
// or below the threshold) that lasted the guard interval with enough samples, densely sampled,
// starts an automatic pause; a moving phase that lasted the guard interval ends it. Every
// sample passes unchanged; the result is `isAutopause`.
#include "framework/filter/KVFilter.h"

class KVAutoPauseFilter : public KVFilter {
public:
    KVAutoPauseFilter();

    double warmupTimeInSeconds = 0;
    double speedThresholdInMPS = 0;
    double guardIntervalInSeconds = 0;
    double filterDataCountLevel = 0;
    double minimumTimeIntervalBetweenFilterDatasInSeconds;

    bool isAutoPauseActivationEnabled() const { return autoPauseActivationEnabled_; }
    void setAutoPauseActivationEnabled(bool on) { autoPauseActivationEnabled_ = on; }
    bool isAutopause() const { return autopause_; }
    int filterDataBelowLevelCount() const { return filterDataBelowLevelCount_; }

    // Forgets the phases and the result; the warm-up runs once in the filter's life.
    void reset() override;

protected:
    KVFilterDataPtr main(const KVFilterDataPtr& sample) override;

private:
    bool autoPauseActivationEnabled_ = true;
    bool autopause_ = false;
    KVFilterDataPtr firstFilterData_, lastFilterData_, firstMovingFilterData_, firstNonMovingFilterData_;
    int filterDataBelowLevelCount_ = 0;
};
