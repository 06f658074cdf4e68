#pragma once
// Tile servers of the map sources, from the configuration: "mapTileUrl<name>" (an address with
// {z}, {x} and {y}) and "mapTileAttribution<name>" (the text shown with the tiles). The cache
// folder follows the address, so a changed address never shows the former server's tiles.
// A server that wants a key has "mapTileApiKey<name>" in the configuration; the key goes into
// every address as "apikey". While that value is empty the source has no address: nothing is
// fetched that the server would refuse.
#include <string>

#include "platform/net/TileLoader.h"

class KVUMapTileSources {
public:
    KVUMapTileSources() = delete;
    static platform::TileSource configuredSource(const std::string& name, int minimumZoom, int maximumZoom);
    // The source's server wants a key and the configuration holds none.
    static bool lacksApiKey(const std::string& name);
    // The address with the source's key added (unchanged for a source without one).
    static std::string withApiKey(const std::string& name, const std::string& address);
};
