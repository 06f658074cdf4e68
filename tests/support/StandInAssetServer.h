#pragma once
// A stand-in for the maker's asset server (voice packs, localization bundles): the files of a
// folder that the test fills, served below "/" on 127.0.0.1. Requests are recorded.
#include <filesystem>
#include <string>

#include "support/StandInServer.h"

namespace testsupport {

class StandInAssetServer : public StandInServer {
public:
    explicit StandInAssetServer(std::string folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
        server().set_mount_point("/", folder_);
    }
    const std::string& folder() const { return folder_; }
    // The asset server's base address, ending in "/".
    std::string base() const { return baseUrl() + "/"; }

private:
    std::string folder_;
};

}  // namespace testsupport
