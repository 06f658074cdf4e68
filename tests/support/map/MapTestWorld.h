#pragma once
// What map tests and benchmarks share: a clean world to run a map in (main loop on the virtual
// clock, a fresh framework, no known position, the data folder, where the tile cache lies, in a
// temporary folder of its own), and an owner of a map view that allows the platform map's
// sources and dresses distance markers with the map view's own marker.
#include <filesystem>
#include <string>
#include <vector>

#include "app/map/KVUMapAnnotation.h"
#include "app/map/KVUMapView.h"
#include "framework/core/KVFramework.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/location/LocationManager.h"
#include "support/TempFolder.h"

namespace testsupport {

class MapTestWorld {
public:
    explicit MapTestWorld(const std::string& name)
        : data_(name) {
        reset();
        platform::Paths::setDataDir(data_.path().string());
    }
    ~MapTestWorld() {
        reset();
        platform::Paths::setDataDir("");
    }
    MapTestWorld(const MapTestWorld&) = delete;
    MapTestWorld& operator=(const MapTestWorld&) = delete;

private:
    static void reset() {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        KVFramework::resetForTesting();
        platform::LocationManager::setLastKnownLocation(nullptr);
    }
    TempFolder data_;
};

class PlatformMapOwner : public KVUMapViewDelegate {
public:
    std::vector<int> sources{0, 1, 2};
    std::vector<int> supportedMapSources() override { return sources; }
    bool supportsActiveSessionLocationUpdate() override { return true; }
    void resetMap() override {}
    ui::View::Ptr mapViewViewForAnnotation(KVUMapView& map, const std::shared_ptr<KVUMapAnnotation>& a) override {
        return a->type() == KVUMapAnnotation::kTypeDistance ? map.createDefaultDistanceMarkerForAnnotation(a) : nullptr;
    }
};

}  // namespace testsupport
