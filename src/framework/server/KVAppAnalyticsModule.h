#pragma once
// Notices that the previous run ended without a normal termination while a ride was running
// (the system ended the process, say for lack of memory) and announces it once at the next
// start with "kNotifyAnalyticLowMemoryCrashWithSessionRunning". Two flags in
// "appAnalytics.plist" of the documents folder carry the knowledge from run to run.
#include <exception>
#include <string>

#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

class KVAppAnalyticsModule : public KVModule {
    KV_MODULE(KVAppAnalyticsModule)
public:
    static constexpr const char* kFileName = "appAnalytics.plist";
    static constexpr const char* kAppIsRunning = "appIsRunning";
    static constexpr const char* kSessionIsRunning = "sessionIsRunning";

    // Installs the termination handler, runs startLowMemoryCrashTracking and registers.
    KVAppAnalyticsModule();
    ~KVAppAnalyticsModule() override;

    const std::string& persistedDictionaryPath() const { return path_; }
    // Read from the file on first use; empty when it is missing or unreadable.
    platform::Value& persistedDictionary();
    bool savePersistedDictionary();
    void startLowMemoryCrashTracking();
    void stopLowMemoryCrashTracking();
    void registerNotifications();
    void notifiedSessionDidStart();
    void notifiedSessionReset();
    void notifiedApplicationWillTerminate();
    std::terminate_handler prevExceptionHandler() const { return prev_; }

private:
    void setFlag(const char* key, bool on);

    std::string path_;
    platform::Value dict_;
    bool loaded_ = false;
    std::terminate_handler prev_ = nullptr;
    platform::ObserverBag observers_;
};
