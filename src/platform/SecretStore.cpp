#include "platform/SecretStore.h"

#include <cstdio>
#include <memory>
#include <vector>
#include <nlohmann/json.hpp>

#include "platform/FileSaving.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Paths.h"

namespace platform {

SecretStore& SecretStore::standard() {
    // Follows the data folder when it moves (tests); instances handed out are never released.
    static std::mutex m;
    static SecretStore* current = nullptr;
    std::string path = files::join(Paths::dataDir(), "Library/secrets.json");
    std::lock_guard lock(m);
    if (!current || current->path() != path) {
        static auto* all = new std::vector<std::unique_ptr<SecretStore>>();  // replaced ones stay reachable and valid
        all->push_back(std::make_unique<SecretStore>(path));
        current = all->back().get();
    }
    return *current;
}

SecretStore::SecretStore(std::string path) : path_(std::move(path)) {
    // A file left readable by others (copied in, or made by an older build) is tightened; a
    // link in its place is not followed.
    files::makeOwnerOnly(path_);
}

// Read on every call: the file is tiny, and a second process (or a restore) stays visible.
std::map<std::string, std::string> SecretStore::loadLocked() const {
    std::map<std::string, std::string> out;
    auto text = files::read(path_);
    if (!text) return out;
    const auto parsed = json::parseDocument(*text);
    const nlohmann::json j = parsed ? *parsed : nlohmann::json();
    if (!j.is_object()) {
        // Kept aside (still 0600) rather than overwritten by the next change; never logged.
        std::fprintf(stderr, "secret store %s is unreadable; kept as .damaged\n", path_.c_str());
        files::move(path_, path_ + ".damaged");
        return out;
    }
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it->is_string()) out[it.key()] = it->get<std::string>();
    return out;
}

bool SecretStore::saveLocked(const std::map<std::string, std::string>& secrets, std::string* error) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : secrets) j[k] = v;
    // The temp file is created 0600 before a byte is written, then renamed over the old one.
    return files::saveTelling("secret store", path_, j.dump(1, '\t', false, nlohmann::json::error_handler_t::replace),
                              error, 0600);
}

std::optional<std::string> SecretStore::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto all = loadLocked();
    auto it = all.find(key);
    if (it == all.end()) return std::nullopt;
    return it->second;
}

bool SecretStore::set(const std::string& key, const std::string& secret, std::string* error) {
    std::lock_guard lock(mutex_);
    auto all = loadLocked();
    all[key] = secret;
    return saveLocked(all, error);
}

bool SecretStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto all = loadLocked();
    if (all.erase(key) == 0) return true;
    return saveLocked(all);
}

bool SecretStore::removeKeys(const std::vector<std::string>& keys, std::string* error) {
    std::lock_guard lock(mutex_);
    auto all = loadLocked();
    std::size_t erased = 0;
    for (const auto& key : keys) erased += all.erase(key);
    if (erased == 0) return true;
    return saveLocked(all, error);
}

bool SecretStore::removeWithPrefix(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    auto all = loadLocked();
    if (std::erase_if(all, [&](const auto& kv) { return kv.first.starts_with(prefix); }) == 0) return true;
    return saveLocked(all);
}

}  // namespace platform
