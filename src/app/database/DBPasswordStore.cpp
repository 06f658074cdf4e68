#include "app/database/DBPasswordStore.h"

#include "platform/SecretStore.h"

namespace {

class SecretStorePasswords : public DBPasswordStore {
public:
    bool set(const std::string& key, const std::string& secret) override {
        return platform::SecretStore::standard().set(key, secret);
    }
    std::optional<std::string> get(const std::string& key) override { return platform::SecretStore::standard().get(key); }
    bool remove(const std::string& key) override { return platform::SecretStore::standard().remove(key); }
    bool removeWithPrefix(const std::string& prefix) override {
        return platform::SecretStore::standard().removeWithPrefix(prefix);
    }
};

}  // namespace

std::shared_ptr<DBPasswordStore> DBPasswordStore::secretStoreBacked() { return std::make_shared<SecretStorePasswords>(); }
