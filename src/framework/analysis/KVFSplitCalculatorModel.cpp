/*
 * Stores finished splits, optionally announces them, and computes the altitude scale's upper
 * bound.
 */
#include "framework/analysis/KVFSplitCalculatorModel.h"

#include <algorithm>

#include "framework/core/KVNotifications.h"

void KVFSplitCalculatorModel::addSplitItem(std::shared_ptr<KVFSplitItem> item) {
    if (!item) return;
    splitItems_.push_back(item);
    if (enableNotifications_)
        postNotificationNameObjectUserObject(kSplitCalculatorNewSplitAvailable, nullptr, platform::Value::object(item));
}

float KVFSplitCalculatorModel::maxElevationForColoredTrace() const {
    // A ride between 420 m and 450 m gets 520 m as its upper bound.
    return std::max(maxElevation_, minElevationForColoredTrace() + 100.0f);
}
