#include "app/map/KVUMapViewStrategy.h"

#include "app/map/mapkit/KVUMapKitMapViewStrategy.h"
#include "app/map/tilemap/KVUTileMapViewStrategy.h"

std::vector<KVUMapViewStrategyClass> KVUMapViewStrategyClass::availableMapViewStrategies() {
    return {KVUMapKitMapViewStrategy::strategyClass(), KVUTileMapViewStrategy::strategyClass()};
}
