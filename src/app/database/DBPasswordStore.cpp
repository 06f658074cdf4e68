/*
 * Adapts the platform's secret store to DBPasswordStore by forwarding each operation to it, and
 * keeps the message of a failed set() for lastError().
 */
#include "app/database/DBPasswordStore.h"

#include <mutex>

#include "platform/SecretStore.h"

namespace {

class SecretStorePasswords : public DBPasswordStore {
public:
    bool set(const std::string& key, const std::string& secret) override {
        std::string error;
        const bool kept = platform::SecretStore::standard().set(key, secret, &error);
        // Locked after the store call, so a slow write does not hold up lastError(); a later
        // success leaves the earlier failure's text in place.
        std::lock_guard lock(mutex_);
        if (!kept) lastError_ = error;
        return kept;
    }
    std::string lastError() const override {
        std::lock_guard lock(mutex_);
        return lastError_;
    }
    std::optional<std::string> get(const std::string& key) override { return platform::SecretStore::standard().get(key); }
    bool remove(const std::string& key) override { return platform::SecretStore::standard().remove(key); }
    bool removeWithPrefix(const std::string& prefix) override {
        return platform::SecretStore::standard().removeWithPrefix(prefix);
    }

private:
    mutable std::mutex mutex_;
    std::string lastError_;
};

}  // namespace

// Each call makes a new object with its own lastError_, so read the error from the object whose
// set() failed.
std::shared_ptr<DBPasswordStore> DBPasswordStore::secretStoreBacked() { return std::make_shared<SecretStorePasswords>(); }
