#include "framework/modules/KVFRouteModule.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVFGoogleMapsPolylineEncoder.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/records/KVLocation.h"
#include "framework/server/KVFTraceConverter.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVFRouteModule)

void KVFRouteModule::loadGPSTraceForRouteCompletionBlockErrorBlock(const std::shared_ptr<KVFRouteProtocol>& route,
                                                                   std::function<void(const RoutePoints&)> completion,
                                                                   std::function<void()> error) {
    RoutePoints points;
    if (route) {
        auto framework = KVFramework::sharedKVFramework();
        auto storage = framework ? framework->storage() : nullptr;
        if (storage) {
            if (auto data = storage->binaryGPSTraceDataForRoute(route))
                if (auto decoded = KVFTraceConverter::decodeRouteGPSTraceData(*data)) points = std::move(*decoded);
        }
        if (points.empty() && !route->encodedTrace().empty())
            if (auto decoded = KVFGoogleMapsPolylineEncoder::decodePolylineOfGoogleMaps(route->encodedTrace()))
                points = std::move(*decoded);
    }
    // Answered later, as a load from the database would be.
    platform::MainLoop::main().post([points = std::move(points), completion = std::move(completion),
                                     error = std::move(error)] {
        if (!points.empty()) {
            if (completion) completion(points);
        } else if (error) {
            error();
        }
    });
}
