#pragma once
// The settings that map and route screens read and write: units, the map source (0 standard,
// 1 satellite, 2 hybrid, 3 cycle-map tiles, 4 street-map tiles, 5 offline tiles), distance
// markers and the elevation graph under the route map. The application's settings object
// implements it; screens read at the moment of use.
#include <cstdint>

class KVURoutesSettingsProtocol {
public:
    virtual ~KVURoutesSettingsProtocol() = default;
    virtual void saveToUserDefaults() = 0;
    virtual bool isMetric() const = 0;
    virtual void setIsMetric(bool metric) = 0;
    virtual std::int32_t mapSourceType() const = 0;
    virtual void setMapSourceType(std::int32_t source) = 0;
    virtual bool showDistanceMarkers() const = 0;
    virtual void setShowDistanceMarkers(bool show) = 0;
    virtual bool showElevationGraph() const = 0;
    virtual void setShowElevationGraph(bool show) = 0;
};
