#pragma once
// Process-wide named notifications, delivered synchronously on the posting thread in the order
// observers registered. Observers are removed when their token is destroyed.
//
//   ObserverToken t = NotificationCenter::defaultCenter().addObserver(
//       "KVSessionStarted", nullptr, [this](const Notification& n) { onStart(n.userObjectAs<Ride>()); });
//   NotificationCenter::defaultCenter().postWithUserObject("KVSessionStarted", this, Value::object(ride));
//
// Observers may add or remove observers while a notification is being delivered: a removed
// observer is not called any more, an added one first hears the next notification.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Value.h"

namespace platform {

struct Notification {
    std::string name;
    const void* sender = nullptr;  // identity only, never dereferenced by the center
    Value userInfo;                // a Dictionary or null

    // The payload under "userObject", or null.
    const Value& userObject() const { return payloadSlot.value ? *payloadSlot.value : userInfo["userObject"]; }
    template <class T>
    std::shared_ptr<T> userObjectAs() const { return userObject().asObject<T>(); }

    // Where the center put the payload inside userInfo, so that each observer finds it without
    // a lookup. Points into this notification's own userInfo: a copy starts without it.
    struct PayloadSlot {
        const Value* value = nullptr;
        PayloadSlot() = default;
        PayloadSlot(const PayloadSlot&) {}
        PayloadSlot& operator=(const PayloadSlot&) {
            value = nullptr;
            return *this;
        }
    } payloadSlot{};
};

class NotificationCenter;

// Removes its observer when destroyed or reset. Move-only.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(NotificationCenter* center, std::uint64_t id) : center_(center), id_(id) {}
    ObserverToken(ObserverToken&& o) noexcept;
    ObserverToken& operator=(ObserverToken&& o) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken() { reset(); }
    void reset();
    bool active() const { return center_ != nullptr; }

private:
    NotificationCenter* center_ = nullptr;
    std::uint64_t id_ = 0;
};

// A bag of tokens for owners with many observations.
class ObserverBag {
public:
    void add(ObserverToken t) { tokens_.push_back(std::move(t)); }
    void clear() { tokens_.clear(); }
private:
    std::vector<ObserverToken> tokens_;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // sender == nullptr observes every sender.
    [[nodiscard]] ObserverToken addObserver(const std::string& name, const void* sender, Handler handler);

    void post(const Notification& n);
    // Posts {"userObject": object} (no user info when object is null) under a name given as a
    // view. Nothing is made unless someone observes the name, and the notification reuses one of
    // the posting thread's spares instead of being allocated anew: the path of every reading.
    void postNamed(std::string_view name, const void* sender, Value&& object);
    void post(const std::string& name, const void* sender = nullptr, Value userInfo = {});
    // Posts with {"userObject": object}.
    void postWithUserObject(const std::string& name, const void* sender, Value object);
    // Delivers on the main loop's thread: in place when already there, else queued (and waited for).
    void postOnMainThread(const std::string& name, const void* sender, Value userInfo, bool wait);

    void removeObserver(std::uint64_t id);
    bool isObserved(std::string_view name) const;  // anyone registered for the name
    std::size_t observerCount(std::string_view name) const;
    // Changes whenever an observer is added or removed: what isObserved or observerCount told
    // holds while this stays the same.
    std::uint64_t observersGeneration() const { return generation_.load(std::memory_order_acquire); }
    // Same as addObserver, but keeps the token in `bag` (owners with many observations).
    void observe(ObserverBag& bag, const std::string& name, const void* sender, Handler handler);

private:
    // The handler and whether it is still registered, shared by the lists that hold it (a post
    // in flight may hold an older one).
    struct Observer {
        explicit Observer(Handler h) : handler(std::move(h)) {}
        Handler handler;
        std::atomic<bool> alive{true};
    };
    struct Entry {
        std::uint64_t id;
        const void* sender;
        std::shared_ptr<Observer> observer;
    };
    // A name's observers in registration order. A list is never changed once made: adding or
    // removing an observer makes a new one, so a post holds its name's list with one reference
    // (not one per observer) and calls it without the lock.
    using List = std::vector<Entry>;
    std::shared_ptr<const List> observersOf(std::string_view name) const;
    std::shared_ptr<const List> observersOfRecent(std::string_view name) const;  // through recent_
    static List* ownList(const std::shared_ptr<const List>& list);
    static bool anyFor(const List& list, const void* sender);
    static void deliver(const Notification& n, const List& list);
    // Names are looked up as views: asking about a constant's name makes no string.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Never taken twice: nothing runs under it that could post or (un)register, so it need not
    // be recursive, and each post takes the plain one for less.
    mutable std::mutex mutex_;
    // Observers by name, each list in registration order: a post looks at its name's only.
    std::unordered_map<std::string, std::shared_ptr<const List>, NameHash, std::equal_to<>> entries_;
    std::unordered_map<std::uint64_t, std::string> nameOf_;
    std::uint64_t nextId_ = 1;
    std::atomic<std::uint64_t> generation_{0};
    // The names posted lately, by the address of their text (the modules post constants): a
    // post finds its list again without hashing the name while no observer came or went.
    // Guarded by mutex_; a miss falls back to the map.
    struct Recent {
        const char* data = nullptr;
        std::uint64_t generation = 0;
        std::string text;                           // the name as it was, compared before use
        const std::shared_ptr<const List>* slot = nullptr;  // null: nobody observes the name
    };
    mutable std::array<Recent, 64> recent_{};  // four places tried for each address
    mutable std::size_t nextRecentWay_ = 0;
    // The same for the main loop's thread, which makes nearly every post: read and written there
    // only, so found without the lock and delivered without a reference of its own. Each place
    // holds its list; all are dropped when an observer comes or goes, and a list dropped while a
    // post of this thread is under way is kept (retired_) until the outermost post is over.
    struct Local {
        const char* data = nullptr;
        std::string text;
        std::shared_ptr<const List> list;  // null: nobody observes the name
    };
    std::array<Local, 32> local_{};
    std::uint64_t localGeneration_ = 0;
    std::size_t nextLocalWay_ = 0;
    int localDepth_ = 0;  // posts under way on the main loop's thread
    std::vector<std::shared_ptr<const List>> retired_;
    const List* localListOf(std::string_view name);
    void dropLocalLists();
    void deliverNamed(const List& list, std::string_view name, const void* sender, Value&& object);
    // Notifications postNamed is done with, reused by the next posts (a post made from an
    // observer takes another): their userInfo is null or {"userObject": ...} and nothing else,
    // and `info` keeps the dictionary of a post that had no payload for the next that has one.
    struct Spare {
        Notification n;
        Dictionary info;
    };
    static constexpr std::size_t kSpares = 4;
    std::array<std::atomic<Spare*>, kSpares> spares_{};
    Spare* takeSpare();
    void giveBack(Spare* s);
};

}  // namespace platform
