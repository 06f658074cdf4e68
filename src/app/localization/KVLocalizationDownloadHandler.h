#pragma once
// The automatic checker: follows the shared module's notifications and, when the server's
// version differs from the installed one, has the archive downloaded and installed. The check
// dates are stored whenever a version answer arrives, so a failed version request is asked
// again at the next start, and a failed download only after the days of the rule or with the
// next application version.
#include <memory>
#include <optional>
#include <string>

#include "platform/NotificationCenter.h"

class KVLocalizationModule;

class KVLocalizationDownloadHandler {
public:
    explicit KVLocalizationDownloadHandler(std::weak_ptr<KVLocalizationModule> module);

    void automaticallyCheckLocalizationVersionInBackgroundAtURLPath(const std::string& url);
    void registerNotifications();

    bool loadingFile() const { return loadingFile_; }
    bool loadingVersion() const { return loadingVersion_; }
    const std::optional<std::string>& remoteVersion() const { return remoteVersion_; }
    const std::optional<std::string>& localVersion() const { return localVersion_; }

private:
    void storeCheckDates();

    std::weak_ptr<KVLocalizationModule> module_;
    bool loadingFile_ = false;
    bool loadingVersion_ = false;
    std::optional<std::string> remoteVersion_;
    std::optional<std::string> localVersion_;
    platform::ObserverBag observers_;
};
