#pragma once
// Turns an installation into a demonstration state: a demo account as the current user, the demo
// rides (the first still being recorded), display units by the phone's language, cycle-map tiles
// and a fixed live-value grid. Not reached from any screen.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DBModule;
class KVFrameworkSettings;
namespace platform {
class UserDefaults;
}

class KVScreenshotModule {
public:
    // The demo account; e-mail, password and server id come from resources/config/screenshot.json.
    struct DemoAccount {
        std::string email;
        std::string password;
        std::int64_t globalUserId = 0;
        static DemoAccount fromConfig();
    };

    // Where the demo state goes.
    struct Target {
        DBModule* db = nullptr;
        KVFrameworkSettings* settings = nullptr;               // isMetric, isCelsius
        std::function<void(std::int32_t)> setMapSourceType;   // the application's own setting
        platform::UserDefaults* defaults = nullptr;            // "AppleLanguages"
        std::string documentsDirectory;                        // "setDataViews.plist"
    };

    static std::shared_ptr<KVScreenshotModule> globalScreenshotModule();

    void setupDatabaseForScreenshotMode(const Target& target, const DemoAccount& account = DemoAccount::fromConfig());
    // Removes "database.sqlite3" from the folder; failures are ignored, an open connection stays.
    static void deleteDatabase(const std::string& documentsDirectory);
};
