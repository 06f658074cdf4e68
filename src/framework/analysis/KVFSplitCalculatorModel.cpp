#include "framework/analysis/KVFSplitCalculatorModel.h"

#include <algorithm>

void KVFSplitCalculatorModel::addSplitItem(std::shared_ptr<KVFSplitItem> item) {
    if (item) splitItems_.push_back(std::move(item));
}

float KVFSplitCalculatorModel::maxElevationForColoredTrace() const {
    return std::max(maxElevation_, minElevationForColoredTrace() + 100.0f);
}
