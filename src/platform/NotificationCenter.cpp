#include "platform/NotificationCenter.h"

#include <algorithm>
#include <array>

#include "platform/MainLoop.h"

namespace platform {

ObserverToken::ObserverToken(ObserverToken&& o) noexcept : center_(o.center_), id_(o.id_) {
    o.center_ = nullptr;
    o.id_ = 0;
}

ObserverToken& ObserverToken::operator=(ObserverToken&& o) noexcept {
    if (this != &o) {
        reset();
        center_ = o.center_;
        id_ = o.id_;
        o.center_ = nullptr;
        o.id_ = 0;
    }
    return *this;
}

void ObserverToken::reset() {
    if (center_) {
        NotificationCenter* c = center_;
        center_ = nullptr;
        c->removeObserver(id_);
    }
    id_ = 0;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();  // never released
    return *center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, const void* sender, Handler handler) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    entries_[name].push_back(
        Entry{id, sender, std::make_shared<Handler>(std::move(handler)), std::make_shared<std::atomic<bool>>(true)});
    nameOf_.emplace(id, name);
    return ObserverToken(this, id);
}

void NotificationCenter::observe(ObserverBag& bag, const std::string& name, const void* sender, Handler handler) {
    bag.add(addObserver(name, sender, std::move(handler)));
}

void NotificationCenter::post(const Notification& n) {
    // Snapshot the matching observers, then call them without the lock: handlers may post,
    // add or remove observers. The alive flag stops observers removed meanwhile. A few
    // observers (the common case) are held on the stack.
    using Target = std::pair<std::shared_ptr<Handler>, std::shared_ptr<std::atomic<bool>>>;
    constexpr std::size_t kInline = 8;
    std::array<Target, kInline> inlineTargets;
    std::vector<Target> moreTargets;
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(n.name);
        if (it == entries_.end()) return;
        for (const Entry& e : it->second) {
            if (e.sender != nullptr && e.sender != n.sender) continue;
            if (count < kInline)
                inlineTargets[count] = Target(e.handler, e.alive);
            else
                moreTargets.emplace_back(e.handler, e.alive);
            ++count;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Target& t = i < kInline ? inlineTargets[i] : moreTargets[i - kInline];
        if (t.second->load() && *t.first) (*t.first)(n);
    }
}

bool NotificationCenter::isObserved(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(name);
}

void NotificationCenter::post(const std::string& name, const void* sender, Value userInfo) {
    // Many of a ride's notifications have nobody listening: nothing is built for them.
    if (isObserved(name)) post(Notification{name, sender, std::move(userInfo)});
}

void NotificationCenter::postWithUserObject(const std::string& name, const void* sender, Value object) {
    if (isObserved(name)) post(Notification{name, sender, Value(Dictionary{{"userObject", std::move(object)}})});
}

void NotificationCenter::postOnMainThread(const std::string& name, const void* sender, Value userInfo, bool wait) {
    MainLoop& loop = MainLoop::main();
    if (loop.isMainThread()) {
        post(name, sender, std::move(userInfo));
        return;
    }
    auto task = [this, name, sender, info = std::move(userInfo)] { post(name, sender, info); };
    if (wait)
        loop.postAndWait(task);
    else
        loop.post(task);
}

void NotificationCenter::removeObserver(std::uint64_t id) {
    std::shared_ptr<Handler> dropped;  // destroyed after the lock: a handler's captures may post
    {
        std::lock_guard lock(mutex_);
        auto name = nameOf_.find(id);
        if (name == nameOf_.end()) return;
        auto list = entries_.find(name->second);
        nameOf_.erase(name);
        if (list == entries_.end()) return;
        auto& v = list->second;
        auto it = std::find_if(v.begin(), v.end(), [id](const Entry& e) { return e.id == id; });
        if (it == v.end()) return;
        it->alive->store(false);
        dropped = std::move(it->handler);
        v.erase(it);
        if (v.empty()) entries_.erase(list);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    return it == entries_.end() ? 0 : it->second.size();
}

}  // namespace platform
