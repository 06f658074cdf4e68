#pragma once
// Points the configuration's tile servers at a stand-in tile server while it lives: the cycle
// map's tiles come from its source "cyclemap", the street map's from "streetmap", and the bulk
// host's "/cycle/z/x/y.png" from its source "cycle", both with a key of their own. The
// configuration in use before comes back when it goes.
#include <string>

#include "support/ConfigOverride.h"
#include "support/map/TileServer.h"

namespace testsupport {

class StandInTileConfig {
public:
    // The cycle map's server wants a key; an empty one is a configuration without it.
    static constexpr const char* kApiKey = "stand-in-key";

    explicit StandInTileConfig(const TileServer& server, const std::string& cycleMapApiKey = kApiKey)
        : config_({{"mapTileUrlCycleMap", server.urlTemplate("cyclemap")},
                   {"mapTileAttributionCycleMap", "Stand-in cycle map"},
                   {"mapTileUrlStreetMap", server.urlTemplate("streetmap")},
                   {"mapTileAttributionStreetMap", "Stand-in street map"},
                   {"mapTileBulkHostCycleMap", server.baseUrl()},
                   {"mapTileApiKeyCycleMap", cycleMapApiKey}},
                  "tileconfig") {}

private:
    ConfigOverride config_;
};

}  // namespace testsupport
