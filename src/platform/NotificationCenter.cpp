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

NotificationCenter::~NotificationCenter() { delete spare_.load(); }

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();  // never released
    return *center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, const void* sender, Handler handler) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    entries_[name].push_back(Entry{id, sender, std::make_shared<Observer>(std::move(handler))});
    nameOf_.emplace(id, name);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return ObserverToken(this, id);
}

void NotificationCenter::observe(ObserverBag& bag, const std::string& name, const void* sender, Handler handler) {
    bag.add(addObserver(name, sender, std::move(handler)));
}

class NotificationCenter::Targets {
public:
    void add(const std::shared_ptr<Observer>& o) {
        if (count_ < kInline)
            inline_[count_] = o;
        else
            more_.push_back(o);
        ++count_;
    }
    std::size_t size() const { return count_; }
    const Observer& operator[](std::size_t i) const { return i < kInline ? *inline_[i] : *more_[i - kInline]; }

private:
    static constexpr std::size_t kInline = 8;
    std::array<std::shared_ptr<Observer>, kInline> inline_;
    std::vector<std::shared_ptr<Observer>> more_;
    std::size_t count_ = 0;
};

// Snapshots the matching observers; the handlers are called later without the lock, since they
// may post, add or remove observers.
bool NotificationCenter::collect(std::string_view name, const void* sender, Targets& targets) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return false;
    for (const Entry& e : it->second)
        if (e.sender == nullptr || e.sender == sender) targets.add(e.observer);
    return targets.size() > 0;
}

// The alive flag stops observers removed meanwhile.
void NotificationCenter::deliver(const Notification& n, const Targets& targets) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Observer& o = targets[i];
        if (o.alive.load() && o.handler) o.handler(n);
    }
}

void NotificationCenter::post(const Notification& n) {
    Targets targets;
    if (collect(n.name, n.sender, targets)) deliver(n, targets);
}

void NotificationCenter::postNamed(std::string_view name, const void* sender, Value object) {
    Targets targets;
    if (!collect(name, sender, targets)) return;
    std::unique_ptr<Notification> n(spare_.exchange(nullptr, std::memory_order_acq_rel));
    if (!n) n = std::make_unique<Notification>();
    n->name.assign(name);
    n->sender = sender;
    if (object.isNull()) {
        n->userInfo = Value();
    } else if (Dictionary* d = n->userInfo.asDictionary(); d && d->size() == 1 && d->begin()->first == "userObject") {
        d->begin()->second = std::move(object);
    } else {
        Dictionary info;
        info.emplace("userObject", std::move(object));
        n->userInfo = Value(std::move(info));
    }
    deliver(*n, targets);
    // The payload is let go now, as it would be with a notification of its own; the name's text
    // and the dictionary keep their memory for the next post.
    if (Dictionary* d = n->userInfo.asDictionary(); d && d->size() == 1) d->begin()->second = Value();
    n->sender = nullptr;
    Notification* none = nullptr;
    if (spare_.compare_exchange_strong(none, n.get(), std::memory_order_acq_rel)) n.release();
}

bool NotificationCenter::isObserved(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return entries_.find(name) != entries_.end();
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
    std::shared_ptr<Observer> dropped;  // destroyed after the lock: a handler's captures may post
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
        it->observer->alive.store(false);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        dropped = std::move(it->observer);
        v.erase(it);
        if (v.empty()) entries_.erase(list);
    }
}

std::size_t NotificationCenter::observerCount(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    return it == entries_.end() ? 0 : it->second.size();
}

}  // namespace platform
