#pragma once
// The settings the live ride screen reads at the moment of use: the framework's settings object,
// and the application's own settings where it is the application's (null in a bare framework).
#include <memory>

#include "app/settings/FennowlarkSettings.h"
#include "framework/core/KVFramework.h"

namespace ridescreen {

// The framework's own pointer, for a look that ends at once (no count raised and dropped).
inline const std::shared_ptr<KVFrameworkSettings>& frameworkSettings() { return KVFramework::sharedKVFramework()->settings(); }

inline std::shared_ptr<KVFrameworkSettings> settings() { return frameworkSettings(); }

inline std::shared_ptr<FennowlarkSettings> appSettings() {
    auto s = settings();
    if (!s) return nullptr;
    // The screen asks at every position and heading: the cast is made once per settings object.
    thread_local const KVFrameworkSettings* seen = nullptr;
    thread_local std::weak_ptr<KVFrameworkSettings> seenAlive;  // another object may come at the same address
    thread_local FennowlarkSettings* app = nullptr;
    if (s.get() != seen || seenAlive.expired()) {
        seen = s.get();
        seenAlive = s;
        app = dynamic_cast<FennowlarkSettings*>(s.get());
    }
    if (!app) return nullptr;
    return std::shared_ptr<FennowlarkSettings>(std::move(s), app);
}

inline bool isMetric() {
    const auto& s = frameworkSettings();
    return !s || s->isMetric();
}

inline bool isCelsius() {
    const auto& s = frameworkSettings();
    return !s || s->isCelsius();
}

}  // namespace ridescreen
