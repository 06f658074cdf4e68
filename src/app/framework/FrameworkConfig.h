#pragma once
// The application's built-in configuration: web addresses, product texts and the keys and
// secrets of the web service and the social networks, read from resources/config/app.json
// (FENNOWLARK_CONFIG names another file, for tests and stand-in servers). Values are never
// logged.
#include <map>
#include <optional>
#include <string>

class FrameworkConfig {
public:
    // The file's string values; nullopt with an error text when it is missing or malformed.
    static std::optional<FrameworkConfig> load(const std::string& path, std::string* error = nullptr);
    // FENNOWLARK_CONFIG, else the resources folder's config/app.json.
    static std::string defaultPath();

    // The value of key, "" when absent.
    std::string value(const std::string& key) const;
    bool has(const std::string& key) const { return values_.count(key) != 0; }

private:
    std::map<std::string, std::string> values_;
};
