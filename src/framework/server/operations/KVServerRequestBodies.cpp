#include "framework/server/operations/KVServerRequestBodies.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/server/KVServerModule.h"

std::string kvserver::unitText() {
    auto module = KVServerModule::sharedKVServerModule();
    auto settings = module && module->settings() ? module->settings() : KVFramework::sharedKVFramework()->settings();
    return !settings || settings->isMetric() ? "0" : "1";
}
