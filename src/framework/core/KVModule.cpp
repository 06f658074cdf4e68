/*
 * Keeps one slot per module class in a process-wide registry and builds each class's instance on
 * demand. Registration fills the registry, lookups hand out light values that point at a slot, and
 * activation only sets a flag there. The first request for the instance after that runs the stored
 * factory. One mutex guards the registry, and each slot has its own for its state.
 */
#include "framework/core/KVModule.h"

#include <map>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::unique_ptr<KVModuleSlot>> slots;  // registration order
    // Points into slots; the unique_ptrs keep these addresses valid when the vector grows.
    std::map<std::string, KVModuleSlot*, std::less<>> byName;
};

Registry& registry() {
    // Built on first use, because KV_REGISTER_MODULE registers from static initializers, whose
    // order across source files is not fixed.
    static Registry* r = new Registry;  // never destroyed: modules live for the process
    return *r;
}

const std::string kNoName;

}  // namespace

KVModuleSlot& KVModuleClass::registerSlot(std::string_view name,
                                          std::function<std::shared_ptr<KVModule>()> create) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A repeated name gets the existing slot, and the new factory is dropped.
    if (auto it = r.byName.find(name); it != r.byName.end()) return *it->second;
    auto slot = std::make_unique<KVModuleSlot>();
    slot->name = std::string(name);
    slot->create = std::move(create);
    KVModuleSlot* raw = slot.get();
    r.byName.emplace(raw->name, raw);
    r.slots.push_back(std::move(slot));
    return *raw;
}

KVModuleClass KVModuleClass::named(std::string_view name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? KVModuleClass() : KVModuleClass(it->second);
}

std::vector<KVModuleClass> KVModuleClass::registeredClasses() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<KVModuleClass> out;
    out.reserve(r.slots.size());
    for (auto& s : r.slots) out.push_back(KVModuleClass(s.get()));
    return out;
}

const std::string& KVModuleClass::name() const { return slot_ ? slot_->name : kNoName; }

void KVModuleClass::activateModule() const {
    if (!slot_) return;
    std::lock_guard<std::recursive_mutex> lock(slot_->mutex);
    slot_->activated = true;
}

bool KVModuleClass::isActivated() const {
    if (!slot_) return false;
    std::lock_guard<std::recursive_mutex> lock(slot_->mutex);
    return slot_->activated;
}

std::shared_ptr<KVModule> KVModuleClass::makeShared() const {
    if (!slot_) return nullptr;
    // Recursive because create() runs under this lock and a constructor may come back here on the
    // same thread.
    std::lock_guard<std::recursive_mutex> lock(slot_->mutex);
    // A constructor that asks for its own instance gets null instead of a second instance.
    if (!slot_->instance && slot_->activated && !slot_->creating) {
        slot_->creating = true;
        auto made = slot_->create();
        slot_->creating = false;
        slot_->instance = std::move(made);
        // Stored after instance, so a lock-free reader in shared() that sees true also sees the
        // finished pointer.
        if (slot_->instance) slot_->made.store(true, std::memory_order_release);
    }
    return slot_->instance;
}

void KVModuleClass::resetAllForTesting() {
    std::vector<std::shared_ptr<KVModule>> dropped;  // released outside the locks
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto& s : r.slots) {
            std::lock_guard<std::recursive_mutex> slotLock(s->mutex);
            s->activated = false;
            s->made.store(false, std::memory_order_release);
            if (s->instance) dropped.push_back(std::move(s->instance));
            s->instance.reset();
        }
    }
    // A module's destructor may look up classes, which would block on the non-recursive registry
    // mutex if it were still held.
    dropped.clear();
}
