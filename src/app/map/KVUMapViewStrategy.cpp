#include "app/map/KVUMapViewStrategy.h"

#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"

std::vector<KVUMapViewStrategyClass> KVUMapViewStrategyClass::availableMapViewStrategies() {
    // The platform map first; the tile-map engine comes after it once it is built.
    return {KVUMapKitMapViewStrategy::strategyClass()};
}
