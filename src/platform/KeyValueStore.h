#pragma once
// The cloud key-value store, stood in for by a local file: <data>/Library/CloudKeyValueStore.json,
// written like the user defaults (atomic, in the background, synchronize() waits).
// Changes that "arrive from elsewhere" (applyExternalChange: tests, a later sync layer) are
// stored and announced with didChangeExternallyNotification (sender: the store; userInfo
// {"reason": int, "changedKeys": [texts]}) on the main thread.
#include <memory>
#include <string>

#include "platform/UserDefaults.h"
#include "platform/Value.h"

namespace platform {

class KeyValueStore {
public:
    static constexpr const char* didChangeExternallyNotification = "KeyValueStoreDidChangeExternally";
    enum Reason { ServerChange = 0, InitialSyncChange = 1, QuotaViolationChange = 2, AccountChange = 3 };

    static KeyValueStore& defaultStore();  // follows Paths::setDataDir
    explicit KeyValueStore(std::string path);

    Value objectForKey(const std::string& key) const { return file_.objectForKey(key); }
    void setObject(const std::string& key, Value value) { file_.setObject(key, std::move(value)); }
    void remove(const std::string& key) { file_.remove(key); }
    bool synchronize() { return file_.synchronize(); }
    Dictionary dictionaryRepresentation() const { return file_.storedValues(); }
    const std::string& path() const { return file_.path(); }

    void applyExternalChange(const Dictionary& changes, Reason reason = ServerChange);

private:
    UserDefaults file_;
};

}  // namespace platform
