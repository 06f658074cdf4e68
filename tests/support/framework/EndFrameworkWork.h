#pragma once
// Requests and route-trace loads still on their workers read the framework's settings and
// modules, which a tear-down resets: they are cancelled and let end first (the main loop pumped
// for the requests, whose endings post to it).
#include "framework/modules/KVFRouteModule.h"
#include "framework/routes/KVFRouteTraceLoader.h"
#include "framework/server/KVServerModule.h"
#include "platform/MainLoop.h"

namespace testsupport {

inline void endFrameworkWork(double seconds = 10) {
    auto& loop = platform::MainLoop::main();
    const auto routes = KVFRouteModule::moduleClass().isActivated() ? KVFRouteModule::sharedKVFRouteModule() : nullptr;
    const auto server = KVServerModule::moduleClass().isActivated() ? KVServerModule::sharedKVServerModule() : nullptr;
    if (routes && routes->routeTraceLoader()) routes->routeTraceLoader()->cancelAllOperations();
    if (server) {
        server->cancelAllOperations();
        loop.runUntil([&] { return server->operationCount() == 0; }, seconds);
    }
    if (routes && routes->routeTraceLoader()) routes->routeTraceLoader()->waitUntilAllOperationsAreFinished();
    loop.runUntilIdle();
}

}  // namespace testsupport
