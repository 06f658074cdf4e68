/*
 * Hands out one store per data folder and applies changes that come from elsewhere: they are
 * written to the file first and then announced, with the reason and the changed keys, on the main
 * thread.
 */
#include "platform/KeyValueStore.h"

#include <mutex>
#include <vector>

#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"

namespace platform {

KeyValueStore& KeyValueStore::defaultStore() {
    static std::mutex m;
    static KeyValueStore* current = nullptr;
    static auto* all = new std::vector<std::unique_ptr<KeyValueStore>>();  // replaced ones stay valid
    std::string path = files::join(Paths::dataDir(), "Library/CloudKeyValueStore.json");
    std::lock_guard lock(m);
    // The data folder is looked up at each call, so a changed one gets a new store while
    // references to the earlier store keep working.
    if (!current || current->path() != path) {
        all->push_back(std::make_unique<KeyValueStore>(path));
        current = all->back().get();
    }
    return *current;
}

KeyValueStore::KeyValueStore(std::string path) : file_(std::move(path)) {}

void KeyValueStore::applyExternalChange(const Dictionary& changes, Reason reason) {
    Array keys;
    for (const auto& [k, v] : changes) {
        file_.setObject(k, v);  // null removes
        keys.push_back(k);
    }
    file_.synchronize();
    Value info = Dictionary{{"reason", static_cast<int>(reason)}, {"changedKeys", keys}};
    KeyValueStore* self = this;
    auto post = [self, info] {
        NotificationCenter::defaultCenter().post(didChangeExternallyNotification, self, info);
    };
    // On the main thread observers are notified before this returns; from other threads the notice
    // is queued, so it may come later.
    if (MainLoop::main().isMainThread())
        post();
    else
        MainLoop::main().post(post);
}

}  // namespace platform
