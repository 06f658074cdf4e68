#pragma once
// Requests and route-trace loads still on their workers read the framework's settings and
// modules, which a tear-down resets: they are cancelled and let end first. The main loop is
// pumped meanwhile, never blocked on: a cancelled request's ending, and a trace load waiting
// for it, go through the main loop.
#include "framework/modules/KVFRouteModule.h"
#include "framework/routes/KVFRouteTraceLoader.h"
#include "framework/server/KVServerModule.h"
#include "platform/MainLoop.h"

namespace testsupport {

inline void endFrameworkWork(double seconds = 10) {
    auto& loop = platform::MainLoop::main();
    const auto routes = KVFRouteModule::moduleClass().isActivated() ? KVFRouteModule::sharedKVFRouteModule() : nullptr;
    const auto server = KVServerModule::moduleClass().isActivated() ? KVServerModule::sharedKVServerModule() : nullptr;
    const auto loader = routes ? routes->routeTraceLoader() : nullptr;
    if (loader) loader->cancelAllOperations();
    if (server) server->cancelAllOperations();
    loop.runUntil(
        [&] { return (!server || server->operationCount() == 0) && (!loader || loader->runningOperationCount() == 0); },
        seconds);
    loop.runUntilIdle();
}

}  // namespace testsupport
