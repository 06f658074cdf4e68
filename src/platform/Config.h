#pragma once
// The built-in configuration: one flat JSON object of texts in resources/config/app.json
// (FENNOWLARK_CONFIG names another file: tests, stand-in servers). Keys and base addresses
// live here instead of in the code; values are never logged.
//
//   platform::Config::shared().value("serverBaseUrl");
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Config {
public:
    static std::string defaultPath();  // $FENNOWLARK_CONFIG, else <resources>/config/app.json
    // Loaded from defaultPath() on first use; empty (every value "") when it cannot be read.
    static const Config& shared();
    static void reloadShared();  // tests that change FENNOWLARK_CONFIG

    // Numbers and truth values read as their text; nested values and nulls are refused.
    static std::optional<Config> load(const std::string& path, std::string* error = nullptr);
    static std::optional<Config> parse(const std::string& json, std::string* error = nullptr);

    std::string value(const std::string& key, const std::string& fallback = {}) const;
    // The value as a finite number above 0, its whole text read; none otherwise (time limits).
    std::optional<double> positiveNumber(const std::string& key) const;
    bool has(const std::string& key) const;
    std::vector<std::string> keys() const;

private:
    std::map<std::string, std::string> values_;
};

}  // namespace platform
