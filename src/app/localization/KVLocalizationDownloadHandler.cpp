/*
 * Follows a localization module through its notifications and acts on the server's version answer.
 * A check registers the observers, reads the installed version and then has the module ask for the
 * server's; the callback for the answer decides whether the archive is wanted. The module owns
 * this handler, so it is held only weakly here and has to be locked before each use.
 */
#include "app/localization/KVLocalizationDownloadHandler.h"

#include "app/localization/KVLocalizationModule.h"
#include "framework/common/KVLocalization.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"

KVLocalizationDownloadHandler::KVLocalizationDownloadHandler(std::weak_ptr<KVLocalizationModule> module)
    : module_(std::move(module)) {}

void KVLocalizationDownloadHandler::automaticallyCheckLocalizationVersionInBackgroundAtURLPath(const std::string& url) {
    registerNotifications();
    // Read before the request goes out, because the answer's callback compares the server's
    // version with this copy.
    localVersion_ = KVLocalization::sharedLocalization()->versionStringOfLocalizationBundle();
    if (auto m = module_.lock()) m->loadLocalizationFileVersionFromURL(url);
}

void KVLocalizationDownloadHandler::registerNotifications() {
    // Registering again replaces the observers instead of doubling each reaction; if the module is
    // gone, none are left.
    observers_.clear();
    auto module = module_.lock();
    if (!module) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    const void* sender = module.get();
    auto on = [&](const char* name, std::function<void(const platform::Notification&)> fn) {
        observers_.add(center.addObserver(name, sender, std::move(fn)));
    };
    on(KVLocalizationDidStartDownloadingLocalizationVersionNotification, [this](const platform::Notification&) {
        loadingVersion_ = true;
        remoteVersion_.reset();
    });
    on(KVLocalizationDidDownloadLocalizationVersionNotification, [this](const platform::Notification& n) {
        loadingVersion_ = false;
        remoteVersion_ = n.userInfo[KVLocalizationNotificationVersionKey].toString();
        auto m = module_.lock();
        // An unknown installed version counts as different: installed "4" and answer "5" start a
        // download, "5" and "5" do not. The module stores the version before it notifies, so the
        // address asked for here already contains it.
        if (m && remoteVersion_ && !remoteVersion_->empty() && (!localVersion_ || *localVersion_ != *remoteVersion_))
            m->loadLocalizationZipFileFromURL(m->localizationFileDownloadURL());
        storeCheckDates();
    });
    on(KVLocalizationDidFailDownloadingLocalizationVersionNotification,
       [this](const platform::Notification&) { loadingVersion_ = false; });
    on(KVLocalizationDidStartDownloadingLocalizationFileNotification,
       [this](const platform::Notification&) { loadingFile_ = true; });
    on(KVLocalizationDidFinishDownloadingLocalizationFileNotification,
       [this](const platform::Notification&) { loadingFile_ = false; });
    on(KVLocalizationDidFailDownloadingLocalizationFileNotification,
       [this](const platform::Notification&) { loadingFile_ = false; });
}

void KVLocalizationDownloadHandler::storeCheckDates() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(kLocalizationLastUpdateKey, platform::Date{platform::MainLoop::main().now()});
    // An empty application version is not written, so an earlier stored one stays.
    if (auto m = module_.lock(); m && !m->appVersion().empty())
        defaults.setString(kLocalizationLastAppVersionKey, m->appVersion());
    defaults.synchronize();
}
