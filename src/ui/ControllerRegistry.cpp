/*
 * Keeps one process-wide map of factories behind a mutex, so controllers can be registered and
 * made by name from different threads.
 */
#include "ui/ControllerRegistry.h"

#include "ui/ViewController.h"

namespace ui {

ControllerRegistry& ControllerRegistry::shared() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static ControllerRegistry* r = new ControllerRegistry();
    return *r;
}

void ControllerRegistry::add(const std::string& name, Factory factory) {
    std::lock_guard lock(mutex_);
    factories_[name] = std::move(factory);
}

bool ControllerRegistry::has(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return factories_.count(name) != 0;
}

std::shared_ptr<ViewController> ControllerRegistry::make(const std::string& name) const {
    // The factory is copied and run after the lock is released, so it may itself call the
    // registry; the mutex is not recursive.
    Factory f;
    {
        std::lock_guard lock(mutex_);
        auto it = factories_.find(name);
        if (it == factories_.end()) return nullptr;
        f = it->second;
    }
    return f ? f() : nullptr;
}

std::vector<std::string> ControllerRegistry::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (auto& [k, v] : factories_) out.push_back(k);
    return out;
}

}  // namespace ui
