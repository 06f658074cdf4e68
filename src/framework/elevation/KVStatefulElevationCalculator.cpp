/*
 * Sums ascent and descent from a stream of elevations, comparing each reading with a stored
 * reference elevation. The state says which direction is being counted, and the reference moves
 * only when a reading is counted or the calculation restarts. Restarts return to Start but leave
 * both totals as they are.
 */
#include "framework/elevation/KVStatefulElevationCalculator.h"

#include <cmath>

namespace {
// Exact comparison works because the unset lastElevation_ holds the same constant under the same
// cast.
bool hasElevation(float e) { return e != static_cast<float>(kUndefinedValue); }
}  // namespace

std::string KVStatefulElevationCalculator::nameForState(int32_t state) {
    switch (state) {
        case Start: return "KVStatefulElevationCalculatorStateStart";
        case Gain: return "KVStatefulElevationCalculatorStateGain";
        case Loss: return "KVStatefulElevationCalculatorStateLoss";
    }
    return "Unkown State";
}

void KVStatefulElevationCalculator::addElevationFromSource(float e, int32_t source) {
    if (!hasElevation(e)) return;
    if (!hasElevation(lastElevation_)) {
        lastElevation_ = e;
        lastElevationSource_ = source;
        return;
    }
    // The new reading becomes the reference uncounted, so an offset between two sources is not
    // taken for a climb or descent.
    if (source != lastElevationSource_) {
        state_ = Start;
        lastElevation_ = e;
        lastElevationSource_ = source;
        return;
    }
    const float d = std::fabs(e - lastElevation_);
    if (d > kMaxStep) {
        lastElevation_ = e;
        state_ = Start;
        return;
    }
    switch (state_) {
        case Start:
            // The inequality test matters at threshold 0: an unchanged reading would otherwise
            // pass and enter Loss.
            if (d >= threshold_ && e != lastElevation_) {
                if (e > lastElevation_) {
                    state_ = Gain;
                    elevationGain_ += d;
                } else {
                    state_ = Loss;
                    elevationLoss_ += d;
                }
                lastElevation_ = e;
            }
            break;
        case Gain:
            // The reference follows the peak. With threshold 5, readings 100, 104, 106, 108, 105,
            // 102 add 6 and 2 to the gain, ignore 105, then add 108 - 102 = 6 to the loss.
            if (e >= lastElevation_) {
                elevationGain_ += d;
                lastElevation_ = e;
            } else if (d >= threshold_) {
                state_ = Loss;
                elevationLoss_ += d;
                lastElevation_ = e;
            }
            break;
        case Loss:
            if (e <= lastElevation_) {
                elevationLoss_ += d;
                lastElevation_ = e;
            } else if (d >= threshold_) {
                state_ = Gain;
                elevationGain_ += d;
                lastElevation_ = e;
            }
            break;
        default:
            break;
    }
}
