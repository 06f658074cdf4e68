#pragma once
// Points the configuration's tile servers at a stand-in tile server while it lives: the cycle
// map's tiles come from its source "cyclemap", the street map's from "streetmap", and the bulk
// host's "/cycle/z/x/y.png" from its source "cycle", both with a key of their own. The
// configuration in use before comes back
// when it goes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/Config.h"
#include "platform/Files.h"
#include "support/map/TileServer.h"

namespace testsupport {

class StandInTileConfig {
public:
    // The cycle map's server wants a key; an empty one is a configuration without it.
    static constexpr const char* kApiKey = "stand-in-key";

    explicit StandInTileConfig(const TileServer& server, const std::string& cycleMapApiKey = kApiKey)
        : path_((std::filesystem::temp_directory_path() / ("fennowlark-tileconfig-" + std::to_string(::getpid()) + ".json")).string()) {
        if (const char* previous = std::getenv("FENNOWLARK_CONFIG")) previous_ = previous;
        nlohmann::json config = nlohmann::json::object();
        if (auto text = platform::files::read(platform::Config::defaultPath())) config = nlohmann::json::parse(*text, nullptr, false);
        if (!config.is_object()) config = nlohmann::json::object();
        config["mapTileUrlCycleMap"] = server.urlTemplate("cyclemap");
        config["mapTileAttributionCycleMap"] = "Stand-in cycle map";
        config["mapTileUrlStreetMap"] = server.urlTemplate("streetmap");
        config["mapTileAttributionStreetMap"] = "Stand-in street map";
        config["mapTileBulkHostCycleMap"] = server.baseUrl();
        config["mapTileApiKeyCycleMap"] = cycleMapApiKey;
        std::ofstream(path_) << config.dump();
        ::setenv("FENNOWLARK_CONFIG", path_.c_str(), 1);
        platform::Config::reloadShared();
    }
    ~StandInTileConfig() {
        if (previous_)
            ::setenv("FENNOWLARK_CONFIG", previous_->c_str(), 1);
        else
            ::unsetenv("FENNOWLARK_CONFIG");
        platform::Config::reloadShared();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    StandInTileConfig(const StandInTileConfig&) = delete;
    StandInTileConfig& operator=(const StandInTileConfig&) = delete;

private:
    std::string path_;
    std::optional<std::string> previous_;
};

}  // namespace testsupport
