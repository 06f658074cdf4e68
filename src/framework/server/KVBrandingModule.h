#pragma once
// Keeps a time-limited branding campaign that the web service announces in its "me" answer: a
// list of brandable elements (key, image address, text, action address, version). Their images
// are downloaded into the documents folder's "branding" folder and the campaign is kept in
// "branding.plist" there, so that screens could show sponsored images, texts and links.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

class KVBrandableElement {
public:
    KVBrandableElement() = default;
    explicit KVBrandableElement(const platform::Value& dict);
    platform::Value dictionary() const;
    std::string key, imageURL, text, actionURL;
    int32_t version = 0;
};

class KVBranding {
public:
    KVBranding() = default;
    // "validTo" in milliseconds since 1970; a missing one is 1970 (expired).
    explicit KVBranding(const platform::Value& dict);
    platform::Value dictionary() const;
    bool isExpired() const;
    platform::Date validTo;
    std::vector<std::shared_ptr<KVBrandableElement>> brandableElements;
    int32_t campaignId = 0;
};

class KVBrandingModule : public KVModule {
    KV_MODULE(KVBrandingModule)
public:
    static constexpr std::size_t kMaxImageBytes = 8 * 1024 * 1024;

    KVBrandingModule();
    ~KVBrandingModule() override;

    static std::string brandingBaseDirectory();
    // The image's file below the branding folder: the address's last path component when it
    // is a plain file name, else a name made from the address (never a path of its own).
    static std::string localFileForImageURL(const std::string& url);
    static std::shared_ptr<KVBranding> brandingFromDisk();
    static std::shared_ptr<KVBrandableElement> brandableElementForKey(const std::shared_ptr<KVBranding>& branding,
                                                                     const std::string& key);
    static std::shared_ptr<KVBrandableElement> nonCachedBrandableElementForKey(const std::string& key);
    std::shared_ptr<KVBrandableElement> brandableElementForKey(const std::string& key) const;

    void newBranding(const std::shared_ptr<KVBranding>& branding);
    void downloadBrandableElementsForBranding(const std::shared_ptr<KVBranding>& branding);
    void setNewBranding(const std::shared_ptr<KVBranding>& branding);
    void notifiedMeResponseReceived(const platform::Value& promotion);

    std::shared_ptr<KVBranding> currentBranding() const;
    // Waits for the downloads started so far (tests).
    void waitForDownloads();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<KVBranding> current_;
    std::vector<std::thread> downloads_;
    platform::ObserverBag observers_;
};
