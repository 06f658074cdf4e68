#include "platform/NotificationCenter.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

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

NotificationCenter::~NotificationCenter() {
    for (auto& s : spares_) delete s.load();
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();  // never released
    return *center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, const void* sender, Handler handler) {
    auto observer = std::make_shared<Observer>(std::move(handler));
    std::shared_ptr<const List> old;  // let go after the lock, as every list a post may hold
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    auto& slot = entries_[name];
    if (List* own = ownList(slot)) {
        own->push_back(Entry{id, sender, std::move(observer)});
    } else {
        auto list = slot ? std::make_shared<List>(*slot) : std::make_shared<List>();
        list->push_back(Entry{id, sender, std::move(observer)});
        old = std::exchange(slot, std::move(list));
    }
    nameOf_.emplace(id, name);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return ObserverToken(this, id);
}

void NotificationCenter::observe(ObserverBag& bag, const std::string& name, const void* sender, Handler handler) {
    bag.add(addObserver(name, sender, std::move(handler)));
}

// The list to change in place when no post holds it (posts take it under the lock, which the
// caller holds): registering many observers of one name stays linear. Null when it is shared.
NotificationCenter::List* NotificationCenter::ownList(const std::shared_ptr<const List>& list) {
    if (!list || list.use_count() != 1) return nullptr;
    // Pairs with the release of the last post's reference: its reading is over before we write.
    std::atomic_thread_fence(std::memory_order_acquire);
    return const_cast<List*>(list.get());  // made as a List by this class
}

// The handlers are called later without the lock, since they may post, add or remove observers.
std::shared_ptr<const NotificationCenter::List> NotificationCenter::observersOf(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second;
}

std::shared_ptr<const NotificationCenter::List> NotificationCenter::observersOfRecent(std::string_view name) const {
    std::lock_guard lock(mutex_);
    const std::uint64_t generation = generation_.load(std::memory_order_relaxed);  // changed under mutex_ only
    constexpr std::size_t kWays = 4;
    const std::size_t first = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name.data()) * 0x9E3779B97F4A7C15ull) >> 58);
    std::size_t way = kWays;  // the place to fill on a miss: this address's outdated one, if any
    for (std::size_t i = 0; i < kWays; ++i) {
        const Recent& r = recent_[(first + i) % recent_.size()];
        if (r.data != name.data()) continue;
        // The same address may hold another text by now (a string's buffer reused): compared.
        if (r.generation == generation && std::string_view(r.text) == name) return r.slot ? *r.slot : nullptr;
        way = i;
    }
    if (way == kWays) way = nextRecentWay_++ % kWays;
    auto it = entries_.find(name);
    Recent& r = recent_[(first + way) % recent_.size()];
    r.data = name.data();
    r.generation = generation;
    r.text.assign(name);
    r.slot = it == entries_.end() ? nullptr : &it->second;
    return r.slot ? *r.slot : nullptr;
}

bool NotificationCenter::anyFor(const List& list, const void* sender) {
    return std::any_of(list.begin(), list.end(),
                       [sender](const Entry& e) { return e.sender == nullptr || e.sender == sender; });
}

// The alive flag stops observers removed meanwhile; those added meanwhile are in a newer list.
void NotificationCenter::deliver(const Notification& n, const List& list) {
    for (const Entry& e : list) {
        if (e.sender != nullptr && e.sender != n.sender) continue;
        const Observer& o = *e.observer;
        if (o.alive.load() && o.handler) o.handler(n);
    }
}

void NotificationCenter::post(const Notification& n) {
    if (auto list = observersOf(n.name)) deliver(n, *list);
}

namespace {

// A kept notification's payload entry is null between posts. Put in and taken out directly,
// without the assignments' look at both sides: they were a fifth of the center's own work per post.
static_assert(std::is_nothrow_move_constructible_v<Value> && std::is_nothrow_default_constructible_v<Value>);

void setPayload(Value& slot, Value&& object) {
    std::destroy_at(&slot);  // null: nothing to let go
    std::construct_at(&slot, std::move(object));
}

void clearPayload(Value& slot) {
    std::destroy_at(&slot);
    std::construct_at(&slot);
}

}  // namespace

NotificationCenter::Spare* NotificationCenter::takeSpare() {
    for (auto& slot : spares_)
        if (slot.load(std::memory_order_relaxed))
            if (Spare* s = slot.exchange(nullptr, std::memory_order_acq_rel)) return s;
    return new Spare;
}

void NotificationCenter::giveBack(Spare* s) {
    for (auto& slot : spares_) {
        Spare* none = nullptr;
        if (slot.compare_exchange_strong(none, s, std::memory_order_acq_rel)) return;
    }
    delete s;
}

// Main loop's thread only, inside a post (localDepth_ > 0): a list dropped here stays in retired_.
const NotificationCenter::List* NotificationCenter::localListOf(std::string_view name) {
    // An observer came or went (maybe on another thread): every list held may be outdated.
    if (generation_.load(std::memory_order_acquire) != localGeneration_) dropLocalLists();
    constexpr std::size_t kWays = 4;
    const std::size_t first = static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(name.data()) * 0x9E3779B97F4A7C15ull) >> 59);
    std::size_t way = kWays;
    for (std::size_t i = 0; i < kWays; ++i) {
        const Local& r = local_[(first + i) % local_.size()];
        if (r.data != name.data()) continue;
        // The same address may hold another text by now (a string's buffer reused): compared.
        if (std::string_view(r.text) == name) return r.list.get();
        way = i;
    }
    if (way == kWays) way = nextLocalWay_++ % kWays;
    // Looked up under the lock; a list that changed meanwhile bumped the generation, and the next
    // post finds it anew.
    std::shared_ptr<const List> list = observersOf(name);
    Local& r = local_[(first + way) % local_.size()];
    if (r.list) retired_.push_back(std::move(r.list));
    r.data = name.data();
    r.text.assign(name);
    r.list = std::move(list);
    return r.list.get();
}

// Main loop's thread only: lets go of every list held, at once outside any post of this thread,
// else when the outermost one is over.
void NotificationCenter::dropLocalLists() {
    localGeneration_ = generation_.load(std::memory_order_acquire);
    std::vector<std::shared_ptr<const List>> dropped;  // let go after the table is consistent
    auto& to = localDepth_ > 0 ? retired_ : dropped;
    for (Local& r : local_) {
        if (r.list) to.push_back(std::move(r.list));
        r.list = nullptr;
        r.data = nullptr;
    }
}

void NotificationCenter::postNamed(std::string_view name, const void* sender, Value&& object) {
    if (!MainLoop::main().isMainThread()) {
        auto list = observersOfRecent(name);
        if (list && anyFor(*list, sender)) deliverNamed(*list, name, sender, std::move(object));
        return;
    }
    // Lists dropped during the post (retired_) go when the outermost post is over, whatever happens.
    struct Depth {
        NotificationCenter* center;
        explicit Depth(NotificationCenter* c) : center(c) { ++center->localDepth_; }
        ~Depth() {
            if (--center->localDepth_ == 0 && !center->retired_.empty()) {
                auto dead = std::move(center->retired_);
                center->retired_.clear();
            }
        }
    } depth(this);
    const List* list = localListOf(name);
    if (list && anyFor(*list, sender)) deliverNamed(*list, name, sender, std::move(object));
}

void NotificationCenter::deliverNamed(const List& list, std::string_view name, const void* sender, Value&& object) {
    // Given back whatever happens, its payload let go now, as a notification of its own would be.
    struct Lease {
        NotificationCenter* center;
        Spare* spare;
        ~Lease() {
            Notification& n = spare->n;
            n.payloadSlot.value = nullptr;
            n.sender = nullptr;
            if (Dictionary* d = n.userInfo.asDictionary()) clearPayload(d->begin()->second);
            center->giveBack(spare);
        }
    } lease{this, takeSpare()};
    Spare* spare = lease.spare;
    Notification& n = spare->n;
    if (n.name != name) n.name.assign(name);
    n.sender = sender;
    Dictionary* info = n.userInfo.asDictionary();
    if (object.isNull()) {
        if (info) {
            spare->info = std::move(*info);
            n.userInfo = Value();
            info = nullptr;
        }
    } else {
        if (!info) {
            if (spare->info.empty()) spare->info.emplace("userObject", Value());
            n.userInfo = Value(std::move(spare->info));
            spare->info.clear();
            info = n.userInfo.asDictionary();
        }
        setPayload(info->begin()->second, std::move(object));
    }
    n.payloadSlot.value = info ? &info->begin()->second : nullptr;
    deliver(n, list);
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
    // Destroyed after the lock: a handler's captures may post.
    std::shared_ptr<Observer> dropped;
    std::shared_ptr<const List> old;
    // The main loop's thread lets go of the lists it held at once (a removed observer's handler,
    // with what it captured, is not kept alive by them); inside a post, when that post is over.
    struct DropLocal {
        NotificationCenter* center;
        ~DropLocal() {
            if (MainLoop::main().isMainThread() &&
                center->generation_.load(std::memory_order_acquire) != center->localGeneration_)
                center->dropLocalLists();
        }
    } dropLocal{this};
    {
        std::lock_guard lock(mutex_);
        auto name = nameOf_.find(id);
        if (name == nameOf_.end()) return;
        auto slot = entries_.find(name->second);
        nameOf_.erase(name);
        if (slot == entries_.end() || !slot->second) return;
        const List& v = *slot->second;
        auto it = std::find_if(v.begin(), v.end(), [id](const Entry& e) { return e.id == id; });
        if (it == v.end()) return;
        it->observer->alive.store(false);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        dropped = it->observer;
        if (v.size() == 1) {
            old = std::move(slot->second);
            entries_.erase(slot);
            return;
        }
        if (List* own = ownList(slot->second)) {
            own->erase(own->begin() + (it - v.begin()));
            return;
        }
        auto list = std::make_shared<List>();
        list->reserve(v.size() - 1);
        for (const Entry& e : v)
            if (e.id != id) list->push_back(e);
        old = std::exchange(slot->second, std::move(list));
    }
}

std::size_t NotificationCenter::observerCount(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    return it == entries_.end() || !it->second ? 0 : it->second->size();
}

}  // namespace platform
