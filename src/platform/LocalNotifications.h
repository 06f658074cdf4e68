#pragma once
// Local notifications, scheduled by the application and recorded here (no system tray on this
// platform): the application's delegate is told when one falls due on the main loop's clock.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/Value.h"

namespace platform {

struct LocalNotification {
    Date fireDate;
    std::string timeZone;   // e.g. "Europe/Berlin"; the default time zone when scheduled
    std::string alertBody;
    Dictionary userInfo;
    std::string soundName;  // "default" for the default sound
};

class LocalNotifications {
public:
    static LocalNotifications& shared();
    static std::string defaultTimeZone();  // $TZ, else /etc/timezone, else "UTC"

    void schedule(const LocalNotification& n);
    std::vector<LocalNotification> scheduled() const;  // not yet delivered, in scheduling order
    std::vector<LocalNotification> delivered() const;
    void cancelAll();
    // Called on the main thread when a notification falls due.
    void setHandler(std::function<void(const LocalNotification&)> handler);

private:
    struct Entry {
        LocalNotification n;
        MainLoop::TimerId timer;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> scheduled_;
    std::vector<LocalNotification> delivered_;
    std::function<void(const LocalNotification&)> handler_;
};

}  // namespace platform
