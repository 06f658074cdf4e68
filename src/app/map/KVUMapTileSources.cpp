#include "app/map/KVUMapTileSources.h"

#include <cstdint>
#include <cstdio>

#include "platform/Config.h"

platform::TileSource KVUMapTileSources::configuredSource(const std::string& name, int minimumZoom, int maximumZoom) {
    const platform::Config& config = platform::Config::shared();
    platform::TileSource source;
    source.urlTemplate = config.value("mapTileUrl" + name);
    source.attribution = config.value("mapTileAttribution" + name);
    source.minimumZoom = minimumZoom;
    source.maximumZoom = maximumZoom;
    std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
    for (unsigned char c : source.urlTemplate) hash = (hash ^ c) * 1099511628211ULL;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%08x", static_cast<unsigned>(hash & 0xffffffffU));
    source.identifier = name + suffix;
    return source;
}
