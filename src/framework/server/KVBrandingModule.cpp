/*
 * Holds the current branding campaign, loaded from disk at construction and replaced when a KVMe
 * response brings a promotion with a branding. An accepted campaign gets a thread of its own,
 * which fetches the new images, writes the plist, swaps current_ and queues the notifications for
 * the main loop. mutex_ guards current_ and downloads_, and readers take their own shared pointer,
 * so a swap does not pull a campaign away from under them.
 */
#include "framework/server/KVBrandingModule.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "framework/common/KVHelper.h"
#include "framework/core/KVNotifications.h"
#include "framework/server/KVMe.h"
#include "platform/MainLoop.h"
#include "platform/PropertyList.h"
#include "platform/net/HttpClient.h"

KV_REGISTER_MODULE(KVBrandingModule)

namespace fs = std::filesystem;

namespace {

std::string brandingPlistPath() { return (fs::path(KVBrandingModule::brandingBaseDirectory()) / "branding.plist").string(); }

// Called from the download threads; going through the main loop makes observers run there. Only
// the pointer is captured, so the name must outlive the queued call, as a constant does.
void postBrandingOnMain(const char* name) {
    platform::MainLoop::main().post([name] { platform::NotificationCenter::defaultCenter().post(name); });
}

// Accepts a name that stays inside the branding folder: there is no separator among the allowed
// characters, and the ban on a leading dot also rules out "..". The loop variable is unsigned
// because std::isalnum is undefined for negative values.
bool brandingPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) return false;
    return true;
}

// Written beside the final name, then renamed over it.
bool brandingWriteAtomically(const fs::path& path, const std::string& bytes) {
    const fs::path tmp = path.string() + ".part";
    std::error_code ec;
    fs::remove(tmp, ec);
    {
        // The inner block closes the stream, so the buffered bytes are written out before the
        // rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return fs::remove(tmp, ec), false;
    }
    fs::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

// KVBrandableElement, KVBranding

KVBrandableElement::KVBrandableElement(const platform::Value& d)
    : key(d["key"].toString()),
      imageURL(d["imageURL"].toString()),
      text(d["text"].toString()),
      actionURL(d["actionURL"].toString()),
      version(static_cast<int32_t>(d["version"].toInt())) {}

// Empty texts are left out, while the version is always written, 0 included.
platform::Value KVBrandableElement::dictionary() const {
    platform::Value d = platform::Dictionary{{"version", version}};
    if (!key.empty()) d.set("key", key);
    if (!imageURL.empty()) d.set("imageURL", imageURL);
    if (!text.empty()) d.set("text", text);
    if (!actionURL.empty()) d.set("actionURL", actionURL);
    return d;
}

// validTo is in milliseconds in the dictionary and in seconds here: 1500 becomes 1.5, and
// dictionary() turns it back into 1500. The plist can therefore be read by this same constructor.
KVBranding::KVBranding(const platform::Value& d)
    : validTo(platform::Date{static_cast<double>(d["validTo"].toInt()) / 1000.0}),
      campaignId(static_cast<int32_t>(d["campaignId"].toInt())) {
    if (const auto* list = d["brandableElements"].asArray())
        for (const auto& e : *list)
            if (e.isDictionary()) brandableElements.push_back(std::make_shared<KVBrandableElement>(e));
}

platform::Value KVBranding::dictionary() const {
    platform::Array elements;
    for (const auto& e : brandableElements) elements.push_back(e->dictionary());
    return platform::Dictionary{{"validTo", static_cast<int64_t>(validTo.secondsSince1970 * 1000)},
                                {"campaignId", campaignId},
                                {"brandableElements", elements}};
}

// A campaign whose validTo equals the present moment still counts as valid.
bool KVBranding::isExpired() const { return validTo.secondsSince1970 < platform::MainLoop::main().now(); }

// KVBrandingModule

std::string KVBrandingModule::brandingBaseDirectory() {
    return (fs::path(KVHelper::getDocumentDirectoryPath()) / "branding").string();
}

// The name depends on the URL alone, so a reader finds the file without a stored path.
// "a/logo.png?v=2" gives "logo.png"; "a/my%20logo.png" fails the name test because of the "%" and
// gets the SHA-1 of the whole URL, as does a URL ending in "/".
std::string KVBrandingModule::localFileForImageURL(const std::string& url) {
    std::string path = url;
    // The query goes first, since a "/" inside it would mislead the search for the last slash.
    if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!brandingPlainFileName(name)) name = KVHelper::sha1(url);
    return (fs::path(brandingBaseDirectory()) / name).string();
}

std::shared_ptr<KVBranding> KVBrandingModule::brandingFromDisk() {
    std::error_code ec;
    fs::create_directories(brandingBaseDirectory(), ec);
    auto dict = platform::PropertyList::readFile(brandingPlistPath());
    // An unreadable plist has no branch of its own: the branding is built from an empty value and
    // meets the same expiry test.
    auto branding = std::make_shared<KVBranding>(dict ? *dict : platform::Value());
    return branding->isExpired() ? nullptr : branding;
}

// With duplicate keys the first element wins. A null branding is allowed and finds nothing, so
// callers need not check for a campaign.
std::shared_ptr<KVBrandableElement> KVBrandingModule::brandableElementForKey(const std::shared_ptr<KVBranding>& branding,
                                                                            const std::string& key) {
    if (!branding) return nullptr;
    for (const auto& e : branding->brandableElements)
        if (e->key == key) return e;
    return nullptr;
}

// Goes past current_ to the plist, so expiry is judged at the time of the call.
std::shared_ptr<KVBrandableElement> KVBrandingModule::nonCachedBrandableElementForKey(const std::string& key) {
    return brandableElementForKey(brandingFromDisk(), key);
}

std::shared_ptr<KVBrandableElement> KVBrandingModule::brandableElementForKey(const std::string& key) const {
    return brandableElementForKey(currentBranding(), key);
}

KVBrandingModule::KVBrandingModule() : current_(brandingFromDisk()) {
    platform::NotificationCenter::defaultCenter().observe(
        observers_, kNotifyMeResponseReceived, nullptr, [this](const platform::Notification& n) {
            if (auto me = n.userInfo["userObject"].asObject<KVMe>()) notifiedMeResponseReceived(me->promotion());
        });
}

// The threads use this object's members, and destroying a std::thread that was not joined ends the
// process.
KVBrandingModule::~KVBrandingModule() { waitForDownloads(); }

void KVBrandingModule::waitForDownloads() {
    std::vector<std::thread> running;
    {
        // The list is taken under the lock but joined outside it: the downloads lock mutex_
        // themselves, so joining while holding it would deadlock.
        std::lock_guard l(mutex_);
        running.swap(downloads_);
    }
    for (auto& t : running) t.join();
}

std::shared_ptr<KVBranding> KVBrandingModule::currentBranding() const {
    std::lock_guard l(mutex_);
    return current_;
}

void KVBrandingModule::notifiedMeResponseReceived(const platform::Value& promotion) {
    if (!promotion.isDictionary() || !promotion["branding"].isDictionary()) return;
    auto branding = std::make_shared<KVBranding>(promotion["branding"]);
    // The campaign id stands beside the branding in the promotion, so it replaces whatever the
    // constructor read.
    branding->campaignId = static_cast<int32_t>(promotion["campaignId"].toInt());
    newBranding(branding);
}

// Null or expired campaigns are dropped here. The captured shared pointer keeps the branding alive
// for its thread, and finished threads stay in downloads_ until waitForDownloads joins them.
void KVBrandingModule::newBranding(const std::shared_ptr<KVBranding>& branding) {
    if (!branding || branding->isExpired()) return;
    std::lock_guard l(mutex_);
    downloads_.emplace_back([this, branding] { downloadBrandableElementsForBranding(branding); });
}

void KVBrandingModule::downloadBrandableElementsForBranding(const std::shared_ptr<KVBranding>& branding) {
    auto current = currentBranding();
    std::error_code ec;
    fs::create_directories(brandingBaseDirectory(), ec);
    for (const auto& e : branding->brandableElements) {
        auto old = brandableElementForKey(current, e->key);
        // Against a current version 3, a new 3 is skipped and a new 4 is fetched; a key the
        // current campaign lacks is fetched too.
        if (old && old->version >= e->version) continue;
        if (e->imageURL.empty()) continue;
        platform::HttpRequest request;
        request.url = e->imageURL;
        request.maxResponseBytes = kMaxImageBytes;
        auto response = platform::HttpClient::perform(request);
        // An image that cannot be fetched is skipped; the campaign is kept all the same.
        if (response.isSuccess() && !response.body.empty()) brandingWriteAtomically(localFileForImageURL(e->imageURL), response.body);
    }
    // Comes after the loop, so the fetched images are on disk before observers hear of the
    // campaign.
    setNewBranding(branding);
}

void KVBrandingModule::setNewBranding(const std::shared_ptr<KVBranding>& branding) {
    postBrandingOnMain(kNotifyClearAllBranding);
    std::error_code ec;
    fs::create_directories(brandingBaseDirectory(), ec);
    // current_ changes only once the plist is written; on failure the earlier campaign stays in
    // memory and kNotifyNewBranding is not posted.
    if (!platform::PropertyList::writeFile(brandingPlistPath(), branding->dictionary())) return;
    {
        std::lock_guard l(mutex_);
        current_ = branding;
    }
    // Queued after the swap, so an observer that asks for the current branding no longer gets the
    // one replaced here.
    postBrandingOnMain(kNotifyNewBranding);
}
