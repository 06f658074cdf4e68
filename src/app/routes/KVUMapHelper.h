#pragma once
// Display names of the map sources (0 standard ... 5 offline tiles), and the value by which a
// change of source is counted in the usage statistics.
#include <cstdint>
#include <string>

class KVUMapHelper {
public:
    KVUMapHelper() = delete;
    // The localized name; "" for a number that is no source.
    static std::string localizedStringForMapSourceType(std::int32_t sourceType);
    // "DefaultMap", "Satellite", "Hybrid", "OCM", "OSM", "OfflineMap" (any other: "DefaultMap").
    static std::string usageNameForMapSourceType(std::int32_t sourceType);
};
