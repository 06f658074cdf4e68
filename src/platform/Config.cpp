/*
 * Reads a flat JSON object into a map of texts and serves one process-wide copy of it. shared()
 * loads the file on first use through load and parse, and reloadShared() drops that copy so that
 * the next shared() reads again. One mutex guards the swap; a Config that has been handed out is
 * const and is read without locking.
 */
#include "platform/Config.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Paths.h"

namespace platform {

namespace {
// Never destroyed: a background request may still read a setting while the program ends.
std::mutex& sharedMutex = *new std::mutex;
std::shared_ptr<const Config>& sharedConfig = *new std::shared_ptr<const Config>;
}  // namespace

std::string Config::defaultPath() {
    // A variable set to an empty text counts as not set.
    if (const char* p = std::getenv("FENNOWLARK_CONFIG"); p && *p) return p;
    return files::join(Paths::resources(), "config/app.json");
}

const Config& Config::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedConfig) {
        std::string error;
        auto c = load(defaultPath(), &error);
        if (!c) std::fprintf(stderr, "configuration not loaded: %s\n", error.c_str());  // the reason, never values
        // Kept alive for the process: references handed out stay valid after a reload.
        static auto* keep = new std::vector<std::shared_ptr<const Config>>();
        // A failed load is stored as an empty Config too, so the file is not tried again, nor the
        // message repeated, until reloadShared().
        sharedConfig = std::make_shared<const Config>(c ? std::move(*c) : Config());
        keep->push_back(sharedConfig);
    }
    return *sharedConfig;
}

void Config::reloadShared() {
    std::lock_guard lock(sharedMutex);
    // Drops only the current pointer; the list in shared() still owns the old Config, so each
    // reload followed by a use keeps one more in memory.
    sharedConfig.reset();
}

std::optional<Config> Config::load(const std::string& path, std::string* error) {
    auto text = files::read(path, error);
    if (!text) return std::nullopt;
    auto c = parse(*text, error);
    // Parse errors do not know the file, so the path is put in front here; a read error is passed
    // on as files::read set it.
    if (!c && error) *error = path + ": " + *error;
    return c;
}

std::optional<Config> Config::parse(const std::string& text, std::string* error) {
    std::string why;
    const auto parsed = json::parseDocument(text, &why);
    if (!parsed || !parsed->is_object()) {
        if (error) *error = parsed ? "not a JSON object" : why;
        return std::nullopt;
    }
    const nlohmann::json& j = *parsed;
    Config c;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto& v = it.value();
        if (v.is_string()) {
            c.values_[it.key()] = v.get<std::string>();
        } else if (v.is_number() || v.is_boolean()) {
            // dump() gives the JSON spelling, 30 as "30" and true as "true"; a string goes through
            // get instead, as dump() would add quotes.
            c.values_[it.key()] = v.dump();
        } else {
            // One unsuitable value refuses the whole document. The message names the key but not
            // the value.
            if (error) *error = "value of \"" + it.key() + "\" is not a text";
            return std::nullopt;
        }
    }
    return c;
}

std::string Config::value(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

std::optional<double> Config::positiveNumber(const std::string& key) const {
    const std::string text = value(key);
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "30s", isfinite refuses "inf" and the
    // overflowing "1e999", and the last test refuses zero and negatives.
    if (!end || *end != '\0' || !std::isfinite(v) || !(v > 0)) return std::nullopt;
    return v;
}

bool Config::has(const std::string& key) const { return values_.count(key) > 0; }

std::vector<std::string> Config::keys() const {
    std::vector<std::string> out;
    // Keys come out in ascending order, as the map keeps them, not in file order.
    for (const auto& [k, v] : values_) out.push_back(k);
    return out;
}

}  // namespace platform
