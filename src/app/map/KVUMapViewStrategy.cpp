#include "app/map/KVUMapViewStrategy.h"

std::vector<KVUMapViewStrategyClass> KVUMapViewStrategyClass::availableMapViewStrategies() {
    // Neither engine is built yet: a map view without engines shows nothing and refuses every
    // source. The platform-map engine comes first, the tile-map engine second.
    return {};
}
