#pragma once
// The entry point of the recording framework: one process-wide object holding the storage,
// the delegate and the settings object the application started it with, the product
// configuration texts that modules read, and the start-up that brings the listed modules to
// life in list order.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/KVModule.h"

class KVFrameworkDelegate;
class KVFrameworkSettings;
class KVStorageDelegate;

class KVFramework {
public:
    // The one framework object, created on first use and kept for the process (asked for at
    // every reading: answered without a count to raise and drop).
    static const std::shared_ptr<KVFramework>& sharedKVFramework();

    KVFramework(const KVFramework&) = delete;
    KVFramework& operator=(const KVFramework&) = delete;

    // Starts the framework (called once by the application): keeps the storage, creates every
    // listed module in order (see createModuleWithDelegateSettings), then keeps settings and
    // delegate, and posts "kNotifyPowerSavingEnabled" when the settings ask for power saving.
    // Invalid entries of the list are skipped.
    void initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::shared_ptr<KVFrameworkDelegate> delegate, std::shared_ptr<KVFrameworkSettings> settings,
        std::shared_ptr<KVStorageDelegate> storage, const std::vector<KVModuleClass>& moduleClasses);

    // The same with the framework's own list (speed, distance, elevation, position, ride, voice,
    // social networks, workout targets, reachability, server, competitions, battery, heart rate,
    // live tracking, sensors, audio session), found by name, with `additional` appended. Classes
    // not linked into the program are skipped.
    void initializeFrameworkWithDelegateSettingsAndStorage(std::shared_ptr<KVFrameworkDelegate> delegate,
                                                           std::shared_ptr<KVFrameworkSettings> settings,
                                                           std::shared_ptr<KVStorageDelegate> storage);
    void initializeFrameworkWithDelegateSettingsAndStorageWithAdditionalModuleClasses(
        std::shared_ptr<KVFrameworkDelegate> delegate, std::shared_ptr<KVFrameworkSettings> settings,
        std::shared_ptr<KVStorageDelegate> storage, const std::vector<KVModuleClass>& additional);

    // Activates one class, takes its instance and hands it delegate, then settings, then calls
    // its set-up.
    void createModuleWithDelegateSettings(const KVModuleClass& moduleClass,
                                          const std::shared_ptr<KVFrameworkDelegate>& delegate,
                                          const std::shared_ptr<KVFrameworkSettings>& settings);

    // The classes the framework was last started with, in list order (invalid entries left out).
    const std::vector<KVModuleClass>& moduleClasses() const { return moduleClasses_; }

    // Null until start-up: storage from its first step (so module set-up can use it), settings
    // and delegate only after every module is set up.
    const std::shared_ptr<KVStorageDelegate>& storage() const { return storage_; }
    const std::shared_ptr<KVFrameworkSettings>& settings() const { return settings_; }
    void setSettings(std::shared_ptr<KVFrameworkSettings> settings) { settings_ = std::move(settings); }
    const std::shared_ptr<KVFrameworkDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<KVFrameworkDelegate> delegate) { delegate_ = std::move(delegate); }

    // Product configuration, set by the application before start-up and only read afterwards.
    // Link to a stored ride: one 64-bit integer placeholder, the ride's server id.
    const std::string& sessionLinkFormatString() const { return sessionLinkFormatString_; }
    void setSessionLinkFormatString(std::string v) { sessionLinkFormatString_ = std::move(v); }
    const std::string& productHomepageUrl() const { return productHomepageUrl_; }
    void setProductHomepageUrl(std::string v) { productHomepageUrl_ = std::move(v); }
    const std::string& productHomepageText() const { return productHomepageText_; }
    void setProductHomepageText(std::string v) { productHomepageText_ = std::move(v); }
    const std::string& productAppName() const { return productAppName_; }
    void setProductAppName(std::string v) { productAppName_ = std::move(v); }
    const std::string& webPortalBaseUrl() const { return webPortalBaseUrl_; }
    void setWebPortalBaseUrl(std::string v) { webPortalBaseUrl_ = std::move(v); }
    // Base address of the web service; every request is built on it.
    const std::string& serverBaseUrl() const { return serverBaseUrl_; }
    void setServerBaseUrl(std::string v) { serverBaseUrl_ = std::move(v); }
    const std::string& facebookAppId() const { return facebookAppId_; }
    void setFacebookAppId(std::string v) { facebookAppId_ = std::move(v); }
    const std::string& twitterConsumerKey() const { return twitterConsumerKey_; }
    void setTwitterConsumerKey(std::string v) { twitterConsumerKey_ = std::move(v); }
    const std::string& twitterConsumerSecret() const { return twitterConsumerSecret_; }
    void setTwitterConsumerSecret(std::string v) { twitterConsumerSecret_ = std::move(v); }
    const std::string& bitlyApiLogin() const { return bitlyApiLogin_; }
    void setBitlyApiLogin(std::string v) { bitlyApiLogin_ = std::move(v); }
    const std::string& bitlyApiKey() const { return bitlyApiKey_; }
    void setBitlyApiKey(std::string v) { bitlyApiKey_ = std::move(v); }
    // Suffix inserted into voice-pack download paths; "" unless set.
    const std::string& vfbVoicesDownloadURLExtension() const { return vfbVoicesDownloadURLExtension_; }
    void setVfbVoicesDownloadURLExtension(std::string v) { vfbVoicesDownloadURLExtension_ = std::move(v); }
    // A route's static map image address: one text placeholder, the route's server id.
    const std::string& routeStaticMapUrlFormat() const { return routeStaticMapUrlFormat_; }
    void setRouteStaticMapUrlFormat(std::string v) { routeStaticMapUrlFormat_ = std::move(v); }

    // Outside services of the social, microblogging and weather modules (addresses and keys of
    // the product's configuration; tests point them at stand-ins on this machine).
    const std::string& facebookDialogBaseUrl() const { return facebookDialogBaseUrl_; }
    void setFacebookDialogBaseUrl(std::string v) { facebookDialogBaseUrl_ = std::move(v); }
    const std::string& facebookGraphBaseUrl() const { return facebookGraphBaseUrl_; }
    void setFacebookGraphBaseUrl(std::string v) { facebookGraphBaseUrl_ = std::move(v); }
    // The suffix of the address scheme the social network's login answers with ("fbLocalAppId").
    const std::string& facebookUrlSchemeSuffix() const { return facebookUrlSchemeSuffix_; }
    void setFacebookUrlSchemeSuffix(std::string v) { facebookUrlSchemeSuffix_ = std::move(v); }
    const std::string& twitterApiBaseUrl() const { return twitterApiBaseUrl_; }
    void setTwitterApiBaseUrl(std::string v) { twitterApiBaseUrl_ = std::move(v); }
    const std::string& bitlyApiBaseUrl() const { return bitlyApiBaseUrl_; }
    void setBitlyApiBaseUrl(std::string v) { bitlyApiBaseUrl_ = std::move(v); }
    const std::string& weatherServiceBaseUrl() const { return weatherServiceBaseUrl_; }
    void setWeatherServiceBaseUrl(std::string v) { weatherServiceBaseUrl_ = std::move(v); }
    const std::string& weatherServiceApiKey() const { return weatherServiceApiKey_; }
    void setWeatherServiceApiKey(std::string v) { weatherServiceApiKey_ = std::move(v); }

    // Tests only: forgets storage, settings, delegate, configuration and the module list, and
    // resets every module class (KVModuleClass::resetAllForTesting).
    static void resetForTesting();

private:
    KVFramework() = default;

    std::shared_ptr<KVStorageDelegate> storage_;
    std::string sessionLinkFormatString_;
    std::string productHomepageUrl_;
    std::string productHomepageText_;
    std::string productAppName_;
    std::string webPortalBaseUrl_;
    std::string serverBaseUrl_;
    std::string facebookAppId_;
    std::string twitterConsumerKey_;
    std::string twitterConsumerSecret_;
    std::string bitlyApiLogin_;
    std::string bitlyApiKey_;
    std::string vfbVoicesDownloadURLExtension_;
    std::shared_ptr<KVFrameworkSettings> settings_;
    std::shared_ptr<KVFrameworkDelegate> delegate_;
    std::string routeStaticMapUrlFormat_;
    std::string facebookDialogBaseUrl_, facebookGraphBaseUrl_, facebookUrlSchemeSuffix_;
    std::string twitterApiBaseUrl_, bitlyApiBaseUrl_, weatherServiceBaseUrl_, weatherServiceApiKey_;
    std::vector<KVModuleClass> moduleClasses_;
};
