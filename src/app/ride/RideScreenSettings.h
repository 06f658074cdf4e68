#pragma once
// The settings the live ride screen reads at the moment of use: the framework's settings object,
// and the application's own settings where it is the application's (null in a bare framework).
#include <memory>

#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"

namespace ridescreen {

inline std::shared_ptr<KVFrameworkSettings> settings() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->settings() : nullptr;
}

inline std::shared_ptr<FennowlarkSettings> appSettings() {
    return std::dynamic_pointer_cast<FennowlarkSettings>(settings());
}

inline bool isMetric() {
    auto s = settings();
    return !s || s->isMetric();
}

inline bool isCelsius() {
    auto s = settings();
    return !s || s->isCelsius();
}

}  // namespace ridescreen
