/*
 * Keeps two lists under one mutex: notifications waiting for their main loop timer, and those that
 * fell due. Scheduling starts a timer and records an entry; when the timer fires, the entry moves
 * to the delivered list and a copy goes to the handler. Cancelling empties both lists.
 */
#include "platform/LocalNotifications.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Files.h"

namespace platform {

LocalNotifications& LocalNotifications::shared() {
    static LocalNotifications* s = new LocalNotifications();  // never released
    return *s;
}

std::string LocalNotifications::defaultTimeZone() {
    // A leading colon is dropped: ":Europe/Berlin" gives "Europe/Berlin".
    if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? std::string(tz + 1) : std::string(tz);
    if (auto text = files::read("/etc/timezone")) {
        std::string t = *text;
        while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
        if (!t.empty()) return t;
    }
    return "UTC";
}

void LocalNotifications::schedule(const LocalNotification& n) {
    MainLoop& loop = MainLoop::main();
    // A date already past gives delay 0, so it fires on a later loop turn, not inside this call.
    double delay = std::max(0.0, n.fireDate.secondsSince1970 - loop.now());
    // Held until the entry is stored: the callback takes the same mutex, so it cannot look before
    // *id and the entry exist.
    std::lock_guard lock(mutex_);
    // The timer finds its entry by id, so cancelling or delivering others never confuses it.
    auto id = std::make_shared<MainLoop::TimerId>(0);
    *id = loop.callAfter(delay, [this, id] {
        LocalNotification due;
        std::function<void(const LocalNotification&)> handler;
        {
            std::lock_guard lock(mutex_);
            auto it = std::find_if(scheduled_.begin(), scheduled_.end(), [&](const Entry& e) { return e.timer == *id; });
            if (it == scheduled_.end()) return;
            due = it->n;
            scheduled_.erase(it);
            delivered_.push_back(due);
            handler = handler_;
        }
        // Called after the mutex is released, so the handler may itself schedule or cancel.
        if (handler) handler(due);
    });
    scheduled_.push_back(Entry{n, *id});
}

std::vector<LocalNotification> LocalNotifications::scheduled() const {
    std::lock_guard lock(mutex_);
    std::vector<LocalNotification> out;
    for (const auto& e : scheduled_) out.push_back(e.n);
    return out;
}

std::vector<LocalNotification> LocalNotifications::delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

void LocalNotifications::cancelAll() {
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(scheduled_);
        delivered_.clear();
    }
    // A callback already under way finds its entry gone and returns without delivering.
    for (const auto& e : dropped) MainLoop::main().cancel(e.timer);
}

void LocalNotifications::setHandler(std::function<void(const LocalNotification&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

}  // namespace platform
