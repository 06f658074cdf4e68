/*
 * Judges the previous run by the two flags it left on disk, then keeps them current for the next
 * start. The running flag is set at construction and cleared by the termination notification or
 * the terminate handler; the session flag follows the session notifications. A flag change is
 * written to the file at once, because a killed process gets no later chance.
 */
#include "framework/server/KVAppAnalyticsModule.h"

#include <filesystem>
#include <cstdlib>

#include "framework/common/KVHelper.h"
#include "framework/core/KVNotifications.h"
#include "platform/ApplicationEvents.h"
#include "platform/PropertyList.h"

KV_REGISTER_MODULE(KVAppAnalyticsModule)

namespace {
// The module lives for the process once made; the handler reaches it through this.
KVAppAnalyticsModule* g_analyticsModule = nullptr;
std::terminate_handler g_analyticsPrevHandler = nullptr;

// Clears the running flag, so an end through std::terminate is not taken for a low-memory crash at
// the next start. The abort covers an earlier handler that is absent or returns.
[[noreturn]] void analyticsTerminateHandler() {
    if (g_analyticsModule) g_analyticsModule->stopLowMemoryCrashTracking();
    if (g_analyticsPrevHandler) g_analyticsPrevHandler();
    std::abort();
}
}  // namespace

KVAppAnalyticsModule::KVAppAnalyticsModule() {
    // Fetched before the new handler is installed; otherwise the handler would chain to itself.
    prev_ = std::get_terminate();
    path_ = (std::filesystem::path(KVHelper::getDocumentDirectoryPath()) / kFileName).string();
    g_analyticsPrevHandler = prev_;
    g_analyticsModule = this;
    std::set_terminate(analyticsTerminateHandler);
    startLowMemoryCrashTracking();
    registerNotifications();
}

KVAppAnalyticsModule::~KVAppAnalyticsModule() {
    // Only tests release the module: the earlier handler comes back.
    if (g_analyticsModule == this) {
        // Cleared before the handler is given back: a terminate in between skips the module but
        // still reaches the earlier handler.
        g_analyticsModule = nullptr;
        std::set_terminate(prev_);
    }
}

platform::Value& KVAppAnalyticsModule::persistedDictionary() {
    if (!loaded_) {
        // Set before the read, so a missing or unreadable file is tried once and the empty
        // dictionary then stands.
        loaded_ = true;
        auto v = platform::PropertyList::readFile(path_);
        dict_ = v && v->isDictionary() ? *v : platform::Value(platform::Dictionary{});
    }
    return dict_;
}

bool KVAppAnalyticsModule::savePersistedDictionary() {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    return platform::PropertyList::writeFile(path_, persistedDictionary());
}

void KVAppAnalyticsModule::setFlag(const char* key, bool on) {
    persistedDictionary().set(key, on);
    savePersistedDictionary();
}

void KVAppAnalyticsModule::startLowMemoryCrashTracking() {
    auto& d = persistedDictionary();
    // Must be tested before the running flag is set below, or this run's own flag would pass for
    // the previous one's.
    if (d[kAppIsRunning].toBool() && d[kSessionIsRunning].toBool() && KVHelper::isReleaseBuild())
        platform::NotificationCenter::defaultCenter().post(kNotifyAnalyticLowMemoryCrashWithSessionRunning);
    setFlag(kAppIsRunning, true);
}

void KVAppAnalyticsModule::stopLowMemoryCrashTracking() { setFlag(kAppIsRunning, false); }

void KVAppAnalyticsModule::registerNotifications() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    nc.observe(observers_, platform::kApplicationWillTerminate, nullptr,
               [this](const platform::Notification&) { notifiedApplicationWillTerminate(); });
    nc.observe(observers_, kNotifySessionDidStart, nullptr,
               [this](const platform::Notification&) { notifiedSessionDidStart(); });
    nc.observe(observers_, kNotifySessionReset, nullptr,
               [this](const platform::Notification&) { notifiedSessionReset(); });
}

void KVAppAnalyticsModule::notifiedSessionDidStart() { setFlag(kSessionIsRunning, true); }
void KVAppAnalyticsModule::notifiedSessionReset() { setFlag(kSessionIsRunning, false); }
void KVAppAnalyticsModule::notifiedApplicationWillTerminate() { stopLowMemoryCrashTracking(); }
