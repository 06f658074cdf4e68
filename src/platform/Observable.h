#pragma once
// A value that tells its observers when it changes, in place of key-value observing
// (trace flags, battery level, output volume). Main-thread objects: not thread-safe.
//
//   Observable<float> volume{0.5f};
//   Subscription s = volume.observe([](const float& now, const float& before) { ... });
//   volume.set(0.8f);   // observers run now, in subscription order; setting an equal value is silent
//
// A Subscription ends when destroyed or reset, and may outlive the Observable. Observers
// removed while a change is being told are not called any more; ones added then hear the next.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }
    bool active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

template <class T>
class Observable {
public:
    using Handler = std::function<void(const T& now, const T& before)>;

    explicit Observable(T initial = T{}) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T v) {
        if (v == value_) return;
        T before = std::exchange(value_, std::move(v));
        // Locals only from here: an observer may cancel others, subscribe, or even destroy this.
        T now = value_;
        std::shared_ptr<State> state = state_;
        auto snapshot = state->observers;
        for (auto& [id, h] : snapshot)
            if (state->has(id)) (*h)(now, before);
    }

    [[nodiscard]] Subscription observe(Handler h) {
        std::uint64_t id = state_->nextId++;
        state_->observers.emplace_back(id, std::make_shared<Handler>(std::move(h)));
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) s->remove(id);
        });
    }

    std::size_t observerCount() const { return state_->observers.size(); }

private:
    struct State {
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> observers;
        std::uint64_t nextId = 1;
        bool has(std::uint64_t id) const {
            for (auto& o : observers)
                if (o.first == id) return true;
            return false;
        }
        void remove(std::uint64_t id) {
            for (auto it = observers.begin(); it != observers.end(); ++it)
                if (it->first == id) {
                    observers.erase(it);
                    return;
                }
        }
    };
    T value_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform
