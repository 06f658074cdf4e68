/*
 * Counts valid rides as they stop and, when the count reaches 1, schedules a local reminder that
 * names the web portal. The stop notification leads to the handler, which checks the current ride,
 * raises the counter in AppStatistics and passes the present time to the scheduling method. The
 * ride, the stored user and the portal host are read through replaceable functions, so the logic
 * runs without the real modules.
 */
#include "app/stats/LocalNotificationManager.h"

#include "app/database/DBModule.h"
#include "app/stats/AppStatistics.h"
#include "app/tools/Tools.h"
#include "framework/common/KVLocalization.h"
#include "framework/session/SessionModule.h"
#include "platform/Config.h"
#include "platform/LocalNotifications.h"

namespace {

std::string hostOf(const std::string& url) {
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    std::size_t end = url.find_first_of("/:?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

LocalNotificationManager::LocalNotificationManager() : LocalNotificationManager(Sources{}) {}

LocalNotificationManager::LocalNotificationManager(Sources sources) : sources_(std::move(sources)) {
    // Only empty functions get a default, so a caller may replace one source and keep the others.
    // They are filled before the observer is added, because the handler calls them without a
    // check.
    if (!sources_.currentSession)
        sources_.currentSession = []() -> std::shared_ptr<KVSession> {
            auto m = SessionModule::sharedSessionModule();
            return m ? m->curSession() : nullptr;
        };
    if (!sources_.hasStoredUser)
        sources_.hasStoredUser = [] {
            auto db = DBModule::globalDBModule();
            return db && db->getUserData(db->getStdUserId()) != nullptr;
        };
    if (!sources_.portalHost)
        sources_.portalHost = [] { return hostOf(platform::Config::shared().value("webPortalBaseUrl")); };
    // The callback holds a plain this pointer, so the manager must stay at its address while it is
    // registered.
    observer_ = platform::NotificationCenter::defaultCenter().addObserver(
        "kNotifySessionWillStop", nullptr, [this](const platform::Notification&) { handleNewSessionFinished(); });
}

void LocalNotificationManager::handleNewSessionFinished() {
    if (!Tools::isValidSession(sources_.currentSession())) return;
    AppStatistics::incrementValidSessionCompletedCount();
    // The counter has already been raised here, so the first valid ride reads 1 and later ones
    // read 2 or more. As the counter is stored in the user defaults, a restart does not bring the
    // reminder back.
    if (AppStatistics::validSessionCompletedCount() == 1) scheduleLocalNotificationAfterFirstSessionAtDate(platform::Date::now());
}

void LocalNotificationManager::scheduleLocalNotificationAfterFirstSessionAtDate(platform::Date date) {
    const std::string host = sources_.portalHost();
    std::string body;
    auto l10n = KVLocalization::sharedLocalization();
    if (sources_.hasStoredUser()) {
        // The host is already part of the key handed to the lookup, so another configured portal
        // also means another key. Without a localization module the English key itself becomes the
        // text.
        std::string key = "Congratulations, you finished your first activity. For more information about your activity visit " + host + ".";
        body = l10n ? l10n->localizedStringWithKeyComment(key, "First session finished String for a logged in user.") : key;
    } else {
        std::string key = "Congratulations, you finished your first activity. For more information about your activity register on " + host + ".";
        body = l10n ? l10n->localizedStringWithKeyComment(key, "First session finished String if the user is not logged in.") : key;
    }
    platform::LocalNotification n;
    // Seconds, not milliseconds: a ride that stops at 1000 gives a reminder at 2800, half an hour
    // later.
    n.fireDate = platform::Date{date.secondsSince1970 + 1800};
    n.timeZone = platform::LocalNotifications::defaultTimeZone();
    n.alertBody = body;
    n.userInfo = platform::Dictionary{{kLocalNotificationType, kFirstSessionReminder}};
    n.soundName = "default";
    platform::LocalNotifications::shared().schedule(n);
}
