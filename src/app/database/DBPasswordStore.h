#pragma once
// Where the database keeps user passwords: never in the ride database itself.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class DBPasswordStore {
public:
    virtual ~DBPasswordStore() = default;
    virtual bool set(const std::string& key, const std::string& secret) = 0;
    virtual std::optional<std::string> get(const std::string& key) = 0;
    virtual bool remove(const std::string& key) = 0;
    // Removes every secret whose key starts with `prefix`; true when none is left.
    virtual bool removeWithPrefix(const std::string& prefix) = 0;
    // Why the last set() that failed could not keep its secret, in the system's words; empty
    // when unknown.
    virtual std::string lastError() const { return {}; }

    // The platform's secret store (a 0600 file in the data folder).
    static std::shared_ptr<DBPasswordStore> secretStoreBacked();
};

// Keeps secrets in memory only (tests).
class DBMemoryPasswordStore : public DBPasswordStore {
public:
    std::optional<std::string> get(const std::string& key) override {
        std::lock_guard lock(mutex_);
        auto it = secrets_.find(key);
        if (it == secrets_.end()) return std::nullopt;
        return it->second;
    }
    bool remove(const std::string& key) override {
        std::lock_guard lock(mutex_);
        secrets_.erase(key);
        return true;
    }
    bool removeWithPrefix(const std::string& prefix) override {
        std::lock_guard lock(mutex_);
        std::erase_if(secrets_, [&](const auto& kv) { return kv.first.starts_with(prefix); });
        return true;
    }
    // Tests: every later set() fails, as a secret store that cannot be written.
    void setFailWrites(bool fail) {
        std::lock_guard lock(mutex_);
        failWrites_ = fail;
    }
    bool set(const std::string& key, const std::string& secret) override {
        std::lock_guard lock(mutex_);
        if (failWrites_) return false;
        secrets_[key] = secret;
        return true;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
    bool failWrites_ = false;
};
