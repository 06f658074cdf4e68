/*
 * Reads a JSON object from disk into a flat map of strings and answers lookups from it. A file
 * that cannot be opened or parsed gives no configuration at all, while a missing key gives an
 * empty string.
 */
#include "app/framework/FrameworkConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Json.h"
#include "platform/Paths.h"

std::string FrameworkConfig::defaultPath() {
    // A variable that is set but empty counts as unset.
    if (const char* p = std::getenv("FENNOWLARK_CONFIG"); p && *p) return p;
    return (std::filesystem::path(platform::Paths::resources()) / "config" / "app.json").string();
}

std::optional<FrameworkConfig> FrameworkConfig::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read the configuration file " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string parseError;
    auto parsed = platform::json::parse(text.str(), &parseError);
    if (!parsed || !parsed->isDictionary()) {
        if (error) *error = "the configuration file " + path + " is no JSON object" + (parseError.empty() ? "" : ": " + parseError);
        return std::nullopt;
    }
    FrameworkConfig config;
    // Entries that are not strings are dropped without an error: {"a": "x", "b": 3} keeps only a.
    for (const auto& [key, value] : *parsed->asDictionary())
        if (value.isString()) config.values_[key] = *value.asString();
    return config;
}

std::string FrameworkConfig::value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}
