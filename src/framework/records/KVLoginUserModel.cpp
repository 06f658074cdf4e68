/*
 * Keeps a login model's unit flag in step with the framework settings, read at construction and
 * written through on each change.
 */
#include "framework/records/KVLoginUserModel.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"

namespace {
std::shared_ptr<KVFrameworkSettings> frameworkSettings() {
    auto framework = KVFramework::sharedKVFramework();
    return framework ? framework->settings() : nullptr;
}
}  // namespace

KVLoginUserModel::KVLoginUserModel() {
    if (auto settings = frameworkSettings()) isMetric_ = settings->isMetric();
}

// Without a framework or settings, the flag changes in this object only.
void KVLoginUserModel::setIsMetric(bool v) {
    isMetric_ = v;
    if (auto settings = frameworkSettings()) settings->setIsMetric(v);
}
