#include "platform/NotificationCenter.h"

#include <algorithm>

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
    entries_.push_back(Entry{id, name, sender, std::make_shared<Handler>(std::move(handler)),
                             std::make_shared<std::atomic<bool>>(true)});
    return ObserverToken(this, id);
}

void NotificationCenter::observe(ObserverBag& bag, const std::string& name, const void* sender, Handler handler) {
    bag.add(addObserver(name, sender, std::move(handler)));
}

void NotificationCenter::post(const Notification& n) {
    // Snapshot the matching observers, then call them without the lock: handlers may post,
    // add or remove observers. The alive flag stops observers removed meanwhile.
    std::vector<std::pair<std::shared_ptr<Handler>, std::shared_ptr<std::atomic<bool>>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (e.name == n.name && (e.sender == nullptr || e.sender == n.sender))
                targets.emplace_back(e.handler, e.alive);
    }
    for (auto& [handler, alive] : targets)
        if (alive->load() && *handler) (*handler)(n);
}

void NotificationCenter::post(const std::string& name, const void* sender, Value userInfo) {
    post(Notification{name, sender, std::move(userInfo)});
}

void NotificationCenter::postWithUserObject(const std::string& name, const void* sender, Value object) {
    post(Notification{name, sender, Value(Dictionary{{"userObject", std::move(object)}})});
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
        auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == entries_.end()) return;
        it->alive->store(false);
        dropped = std::move(it->handler);
        entries_.erase(it);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; }));
}

}  // namespace platform
