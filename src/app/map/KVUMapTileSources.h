#pragma once
// Tile servers of the map sources, from the configuration: "mapTileUrl<name>" (an address with
// {z}, {x} and {y}) and "mapTileAttribution<name>" (the text shown with the tiles). The cache
// folder follows the address, so a changed address never shows the former server's tiles.
#include <string>

#include "platform/net/TileLoader.h"

class KVUMapTileSources {
public:
    KVUMapTileSources() = delete;
    static platform::TileSource configuredSource(const std::string& name, int minimumZoom, int maximumZoom);
};
