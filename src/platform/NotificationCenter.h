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
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Value.h"

namespace platform {

struct Notification {
    std::string name;
    const void* sender = nullptr;  // identity only, never dereferenced by the center
    Value userInfo;                // a Dictionary or null

    // The payload under "userObject", or null.
    const Value& userObject() const { return userInfo["userObject"]; }
    template <class T>
    std::shared_ptr<T> userObjectAs() const { return userObject().asObject<T>(); }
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

    static NotificationCenter& defaultCenter();

    // sender == nullptr observes every sender.
    [[nodiscard]] ObserverToken addObserver(const std::string& name, const void* sender, Handler handler);

    void post(const Notification& n);
    void post(const std::string& name, const void* sender = nullptr, Value userInfo = {});
    // Posts with {"userObject": object}.
    void postWithUserObject(const std::string& name, const void* sender, Value object);
    // Delivers on the main loop's thread: in place when already there, else queued (and waited for).
    void postOnMainThread(const std::string& name, const void* sender, Value userInfo, bool wait);

    void removeObserver(std::uint64_t id);
    bool isObserved(const std::string& name) const;  // anyone registered for the name
    std::size_t observerCount(const std::string& name) const;
    // Same as addObserver, but keeps the token in `bag` (owners with many observations).
    void observe(ObserverBag& bag, const std::string& name, const void* sender, Handler handler);

private:
    struct Entry {
        std::uint64_t id;
        const void* sender;
        std::shared_ptr<Handler> handler;
        std::shared_ptr<std::atomic<bool>> alive;
    };
    mutable std::recursive_mutex mutex_;
    // Observers by name, each list in registration order: a post looks at its name's only.
    std::unordered_map<std::string, std::vector<Entry>> entries_;
    std::unordered_map<std::uint64_t, std::string> nameOf_;
    std::uint64_t nextId_ = 1;
};

}  // namespace platform
