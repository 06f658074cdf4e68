/*
 * Applies style values to interface objects through tables of setters, child getters and methods,
 * each looked up by name. One name can have several entries for different element types, and the
 * first that accepts the element is used. Key paths are followed child by child until a setter
 * takes the value, while method calls go through find.
 */
#include "app/stylesheet/KVStylePropertyRegistry.h"

#include <mutex>

KVStylePropertyRegistry& KVStylePropertyRegistry::shared() {
    static KVStylePropertyRegistry* registry = nullptr;
    static std::once_flag once;
    // Registration finishes before any caller receives the registry. The registering function must
    // use its argument, since calling shared() from inside would enter the same call_once again.
    // The object is never deleted, so it stays usable during static destruction.
    std::call_once(once, [] {
        registry = new KVStylePropertyRegistry();
        KVRegisterUIStyleProperties(*registry);
    });
    return *registry;
}

bool KVStylePropertyRegistry::setValueForKeyPath(ui::Responder& element, const std::string& keyPath,
                                                 const KVStyleObject& value) const {
    // The whole path may be registered ("layer.cornerRadius" on a view).
    if (auto it = properties_.find(keyPath); it != properties_.end()) {
        for (const auto& set : it->second)
            if (set(element, value)) return true;
    }
    // Only the first dot splits the path: "layer.cornerRadius" becomes the child "layer" and the
    // rest "cornerRadius", and the recursion handles further dots. This is also reached when a
    // setter for the whole path exists but none accepted the element.
    auto dot = keyPath.find('.');
    if (dot == std::string::npos) return false;
    auto it = children_.find(keyPath.substr(0, dot));
    if (it == children_.end()) return false;
    for (const auto& get : it->second) {
        bool matched = false;
        ui::Responder* child = get(element, &matched);
        // An unmatched getter does not fit this element type, which differs from a matching getter
        // whose child is null. The first match decides the result, and later getters are not
        // tried.
        if (!matched) continue;
        // A key path through a missing object sets nothing, and that is no error.
        if (!child) return true;
        return setValueForKeyPath(*child, keyPath.substr(dot + 1), value);
    }
    return false;
}

const KVStylePropertyRegistry::MethodCall* KVStylePropertyRegistry::find(ui::Responder& element,
                                                                         const std::string& name) const {
    auto it = methods_.find(name);
    if (it == methods_.end()) return nullptr;
    for (const auto& m : it->second)
        if (m.accepts(element)) return &m;
    return nullptr;
}

bool KVStylePropertyRegistry::respondsTo(ui::Responder& element, const std::string& name) const {
    return find(element, name) != nullptr;
}

// False means that no method of this name accepts the element. The arguments are passed on
// unchecked, so their number and kinds are for the registered function to handle.
bool KVStylePropertyRegistry::call(ui::Responder& element, const std::string& name,
                                   const std::vector<KVStyleObject>& args) const {
    const MethodCall* m = find(element, name);
    if (!m) return false;
    m->invoke(element, args);
    return true;
}
