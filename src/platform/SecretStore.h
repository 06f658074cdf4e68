#pragma once
// Passwords and tokens, kept in one file readable by the owner only (0600), in the data folder.
// Nothing else (database, user defaults, logs) ever holds them.
//
//   SecretStore::standard().set("password." + login, password);
//   auto p = SecretStore::standard().get("password." + login);   // nullopt when none
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class SecretStore {
public:
    static SecretStore& standard();  // <data folder>/Library/secrets.json; follows Paths::setDataDir
    explicit SecretStore(std::string path);
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    std::optional<std::string> get(const std::string& key) const;
    // False when it could not be stored; why in `error` when given (the system's words).
    bool set(const std::string& key, const std::string& secret, std::string* error = nullptr);
    bool remove(const std::string& key);                          // true when no such secret remains
    // Every one of `keys` removed in one write: true when none of them remains; else they all
    // stay, and why in `error` when given (the system's words).
    bool removeKeys(const std::vector<std::string>& keys, std::string* error = nullptr);
    bool removeWithPrefix(const std::string& prefix);             // true when none of them remains
    const std::string& path() const { return path_; }

private:
    std::map<std::string, std::string> loadLocked() const;
    bool saveLocked(const std::map<std::string, std::string>& secrets, std::string* error = nullptr);

    std::string path_;
    mutable std::mutex mutex_;
};

}  // namespace platform
