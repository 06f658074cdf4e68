#pragma once
// Schedules, once per installation, a reminder 1800 s after the first valid ride: the valid
// ride that brings the completed-ride counter to 1. Observes "kNotifySessionWillStop".
#include <functional>
#include <memory>
#include <string>

#include "platform/NotificationCenter.h"
#include "platform/Value.h"

class KVSession;

class LocalNotificationManager {
public:
    static constexpr const char* kLocalNotificationType = "kLocalNotificationType";
    static constexpr int kFirstSessionReminder = 1;

    // What the manager reads from the rest of the application; tests replace any of it.
    struct Sources {
        std::function<std::shared_ptr<KVSession>()> currentSession;  // null: SessionModule's ride
        std::function<bool()> hasStoredUser;                         // null: the database's user
        std::function<std::string()> portalHost;                     // null: the configured web portal
    };

    LocalNotificationManager();
    explicit LocalNotificationManager(Sources sources);

    void handleNewSessionFinished();
    void scheduleLocalNotificationAfterFirstSessionAtDate(platform::Date date);

private:
    Sources sources_;
    platform::ObserverToken observer_;
};
