/*
 * Holds the one framework object of the process and brings up its modules from a list of module
 * classes. The shorter initializers only complete the arguments and end in the same method, which
 * walks the list in order: each module is activated, given delegate and settings, initialized and
 * then told about the framework. Storage is in place before the first module, whereas the
 * framework's own settings and delegate are stored after the last one. A reset empties the same
 * object in place for the next test.
 */
#include "framework/core/KVFramework.h"

#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"

const std::shared_ptr<KVFramework>& KVFramework::sharedKVFramework() {
    // Allocated once and not freed, so no destructor runs at process exit and the returned
    // reference stays valid for code that still runs then.
    static std::shared_ptr<KVFramework>* instance = new std::shared_ptr<KVFramework>(new KVFramework);
    return *instance;
}

void KVFramework::initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
    std::shared_ptr<KVFrameworkDelegate> delegate, std::shared_ptr<KVFrameworkSettings> settings,
    std::shared_ptr<KVStorageDelegate> storage, const std::vector<KVModuleClass>& moduleClasses) {
    // Storage first: module set-up may already store.
    storage_ = std::move(storage);
    // A second initialization replaces the list of classes instead of adding to it.
    moduleClasses_.clear();
    for (const KVModuleClass& moduleClass : moduleClasses) {
        if (!moduleClass.valid()) continue;
        // Listed before it is set up, and it stays listed even if shared() then gives no module.
        moduleClasses_.push_back(moduleClass);
        createModuleWithDelegateSettings(moduleClass, delegate, settings);
        // Told only after its own initialization is finished; modules further down the list have
        // not been through this loop yet.
        if (auto module = moduleClass.shared()) module->didCreateInFramework(*this, settings);
    }
    // Stored after the loop, so module set-up must use the settings and delegate passed to it: the
    // framework's own members still hold their earlier values, null on a first run.
    settings_ = settings;
    delegate_ = std::move(delegate);
    // Posted last, when every listed module has been set up and the settings and delegate are in
    // place.
    if (settings && settings->usePowerSavingMode()) postNotificationNameObjectUserObject(kNotifyPowerSavingEnabled, nullptr);
}

void KVFramework::initializeFrameworkWithDelegateSettingsAndStorage(std::shared_ptr<KVFrameworkDelegate> delegate,
                                                                     std::shared_ptr<KVFrameworkSettings> settings,
                                                                     std::shared_ptr<KVStorageDelegate> storage) {
    initializeFrameworkWithDelegateSettingsAndStorageWithAdditionalModuleClasses(std::move(delegate), std::move(settings),
                                                                                std::move(storage), {});
}

void KVFramework::initializeFrameworkWithDelegateSettingsAndStorageWithAdditionalModuleClasses(
    std::shared_ptr<KVFrameworkDelegate> delegate, std::shared_ptr<KVFrameworkSettings> settings,
    std::shared_ptr<KVStorageDelegate> storage, const std::vector<KVModuleClass>& additional) {
    // The order here is the order of set-up, and each class is found by its text, so a name must
    // match the one its class is known by.
    static const char* const builtIn[] = {
        "KVSpeedModule",    "KVDistanceModule",         "KVElevationModule",
        "GPSModule",        "SessionModule",            "VoiceFeedbackModule",
        "TwitterModule",    "FacebookModule",           "WorkoutTargetController",
        "KVFInternetReachabilityModule", "KVServerModule", "CompetitionModule",
        "BatteryModule",    "KVHeartrateModule",        "LiveTrackingModule",
        "KVSensorModule",   "KVAudioSessionModule"};
    std::vector<KVModuleClass> list;
    for (const char* name : builtIn) list.push_back(KVModuleClass::named(name));
    // Additional classes come after the built-in ones, which have therefore been set up before
    // them. Duplicates are not filtered: a class listed twice goes through set-up twice.
    list.insert(list.end(), additional.begin(), additional.end());
    initializeFrameworkWithDelegateSettingsStorageForModuleClasses(std::move(delegate), std::move(settings),
                                                                   std::move(storage), list);
}

void KVFramework::createModuleWithDelegateSettings(const KVModuleClass& moduleClass,
                                                   const std::shared_ptr<KVFrameworkDelegate>& delegate,
                                                   const std::shared_ptr<KVFrameworkSettings>& settings) {
    // Activation comes before shared() is asked for the module, and delegate and settings are set
    // before the initialization that may use them.
    moduleClass.activateModule();
    auto module = moduleClass.shared();
    if (!module) return;
    module->setDelegate(delegate);
    module->setSettings(settings);
    module->initializeAfterSettingsAndDelegateHaveBeenSet();
}

void KVFramework::resetForTesting() {
    // Works on the existing object, so references obtained from sharedKVFramework() earlier remain
    // usable.
    KVFramework& f = *sharedKVFramework();
    f.storage_.reset();
    f.settings_.reset();
    f.delegate_.reset();
    f.moduleClasses_.clear();
    // Each text is cleared by name; one added to the class later has to be added here too, or its
    // value carries over into the next test.
    f.sessionLinkFormatString_.clear();
    f.productHomepageUrl_.clear();
    f.productHomepageText_.clear();
    f.productAppName_.clear();
    f.webPortalBaseUrl_.clear();
    f.serverBaseUrl_.clear();
    f.facebookAppId_.clear();
    f.twitterConsumerKey_.clear();
    f.twitterConsumerSecret_.clear();
    f.bitlyApiLogin_.clear();
    f.bitlyApiKey_.clear();
    f.vfbVoicesDownloadURLExtension_.clear();
    f.routeStaticMapUrlFormat_.clear();
    for (std::string* v : {&f.facebookDialogBaseUrl_, &f.facebookGraphBaseUrl_, &f.facebookUrlSchemeSuffix_,
                           &f.twitterApiBaseUrl_, &f.bitlyApiBaseUrl_, &f.weatherServiceBaseUrl_,
                           &f.weatherServiceApiKey_})
        v->clear();
    // The module classes are reset last, when the framework has already let go of its storage,
    // settings, delegate and class list.
    KVModuleClass::resetAllForTesting();
}
