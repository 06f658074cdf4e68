#pragma once
// Sets keys of the program's configuration while it lives: a copy of the configuration in use
// (the tests' one that FENNOWLARK_CONFIG names) with the given values, in a file of its own. The
// configuration in use before comes back when it goes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/Config.h"
#include "platform/Files.h"
#include "support/TempFolder.h"

namespace testsupport {

class ConfigOverride {
public:
    // `name` keeps the files of two overrides of one process apart.
    explicit ConfigOverride(const std::map<std::string, std::string>& values, const std::string& name = "config")
        : folder_("fennowlark-" + name), path_((folder_ / "config.json").string()) {
        if (const char* previous = std::getenv("FENNOWLARK_CONFIG")) previous_ = previous;
        nlohmann::json config = nlohmann::json::object();
        if (auto text = platform::files::read(platform::Config::defaultPath())) config = nlohmann::json::parse(*text, nullptr, false);
        if (!config.is_object()) config = nlohmann::json::object();
        for (const auto& [key, value] : values) config[key] = value;
        std::ofstream(path_) << config.dump();
        ::setenv("FENNOWLARK_CONFIG", path_.c_str(), 1);
        platform::Config::reloadShared();
    }
    ~ConfigOverride() {
        if (previous_)
            ::setenv("FENNOWLARK_CONFIG", previous_->c_str(), 1);
        else
            ::unsetenv("FENNOWLARK_CONFIG");
        platform::Config::reloadShared();
    }
    ConfigOverride(const ConfigOverride&) = delete;
    ConfigOverride& operator=(const ConfigOverride&) = delete;

private:
    TempFolder folder_;
    std::string path_;
    std::optional<std::string> previous_;
};

}  // namespace testsupport
