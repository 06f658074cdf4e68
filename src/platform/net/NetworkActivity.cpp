#include "platform/net/NetworkActivity.h"

#include <memory>
#include <mutex>

#include "platform/MainLoop.h"

namespace platform {

namespace {
struct State {
    std::mutex mutex;
    int count = 0;
    std::shared_ptr<std::function<void(bool)>> listener;
};
State& state() {
    static auto* s = new State;  // used by queue threads until the process ends
    return *s;
}

// Called with the lock held, so that the posts keep the order of the changes. A listener taken
// away meanwhile hears none of those still on their way.
void announce(State& s, bool visible) {
    if (!s.listener) return;
    MainLoop::main().post([weak = std::weak_ptr(s.listener), visible] {
        if (auto listener = weak.lock()) (*listener)(visible);
    });
}
}  // namespace

void NetworkActivity::begin() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.count++ == 0) announce(s, true);
}

void NetworkActivity::end() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.count == 0) return;
    if (--s.count == 0) announce(s, false);
}

bool NetworkActivity::isVisible() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.count > 0;
}

void NetworkActivity::setListener(std::function<void(bool visible)> listener) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.listener = listener ? std::make_shared<std::function<void(bool)>>(std::move(listener)) : nullptr;
}

}  // namespace platform
