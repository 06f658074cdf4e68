#include "app/localization/KVLocalizationModule.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/framework/FrameworkConfig.h"
#include "app/localization/KVLocalizationDownloadHandler.h"
#include "framework/common/KVLocalization.h"
#include "platform/Bundle.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/zip/ZipArchive.h"

namespace {

constexpr std::size_t kMaxVersionBytes = 4096;
constexpr std::size_t kMaxArchiveBytes = 64u * 1024 * 1024;
constexpr char kBundleIdentifier[] = "com.fennowlark.localization.bundle";

// One path segment, percent-encoded (RFC 3986 unreserved characters stay), so a version text
// from the server cannot leave its place in the address.
std::string segment(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out == "." || out == ".." ? std::string(out.size(), '_') : out;
}

std::string trim(std::string s) {
    auto ws = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && ws(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && ws(s[i])) ++i;
    return s.substr(i);
}

std::string base(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

platform::HttpRequest get(const std::string& url, std::size_t maxBytes) {
    platform::HttpRequest r;
    r.url = url;
    r.connectTimeout = 15;
    r.stallTimeout = 20;
    r.maxResponseBytes = maxBytes;
    return r;
}

// "" when the answer is good, else why not.
std::string failureOf(const platform::HttpResponse& r) {
    if (!r.ok()) return r.errorMessage.empty() ? platform::httpErrorName(r.error) : r.errorMessage;
    if (!r.isSuccess()) return "the server answered status " + std::to_string(r.status);
    return {};
}

}  // namespace

std::shared_ptr<KVLocalizationModule> KVLocalizationModule::sharedModule() {
    static std::once_flag once;
    static std::shared_ptr<KVLocalizationModule> shared;
    std::call_once(once, [] { shared = create(); });
    return shared;
}

std::shared_ptr<KVLocalizationModule> KVLocalizationModule::create() {
    return std::shared_ptr<KVLocalizationModule>(new KVLocalizationModule());
}

KVLocalizationModule::KVLocalizationModule() {
    localizationBundlePath_ = KVLocalization::sharedLocalization()->localizationBundlePath();
    downloadedFilePath_ = (std::filesystem::path(platform::Paths::temp()) / kDownloadedFileName).string();
    appIdentifier_ = platform::Bundle::main().infoValue("CFBundleIdentifier").toString();
    appVersion_ = platform::Bundle::main().infoValue("CFBundleShortVersionString").toString();
    assetServerBaseUrl_ = kDefaultAssetServerBaseUrl;
    if (auto config = FrameworkConfig::load(FrameworkConfig::defaultPath()); config && config->has("localizationBaseUrl"))
        assetServerBaseUrl_ = config->value("localizationBaseUrl");
}

KVLocalizationModule::~KVLocalizationModule() { backgroundQueue_.waitUntilAllFinished(); }

#define KV_LOCKED_ACCESSORS(Type, name, Name, field) \
    Type KVLocalizationModule::name() const {        \
        std::lock_guard lock(mutex_);                \
        return field;                                \
    }
KV_LOCKED_ACCESSORS(std::string, appIdentifier, AppIdentifier, appIdentifier_)
KV_LOCKED_ACCESSORS(std::string, appVersion, AppVersion, appVersion_)
KV_LOCKED_ACCESSORS(std::string, remoteVersion, RemoteVersion, remoteVersion_)
KV_LOCKED_ACCESSORS(std::string, localizationBundlePath, LocalizationBundlePath, localizationBundlePath_)
KV_LOCKED_ACCESSORS(std::string, downloadedFilePath, DownloadedFilePath, downloadedFilePath_)
KV_LOCKED_ACCESSORS(std::string, assetServerBaseUrl, AssetServerBaseUrl, assetServerBaseUrl_)
#undef KV_LOCKED_ACCESSORS

void KVLocalizationModule::setAppIdentifier(std::string id) {
    std::lock_guard lock(mutex_);
    appIdentifier_ = std::move(id);
}
void KVLocalizationModule::setAppVersion(std::string version) {
    std::lock_guard lock(mutex_);
    appVersion_ = std::move(version);
}
void KVLocalizationModule::setAssetServerBaseUrl(std::string url) {
    std::lock_guard lock(mutex_);
    assetServerBaseUrl_ = std::move(url);
}
void KVLocalizationModule::setLocalizationBundlePath(std::string path) {
    {
        std::lock_guard lock(mutex_);
        localizationBundlePath_ = path;
    }
    KVLocalization::sharedLocalization()->setLocalizationBundlePath(std::move(path));
}

std::string KVLocalizationModule::localizationVersionURL() const {
    std::lock_guard lock(mutex_);
    if (appIdentifier_.empty() || appVersion_.empty()) return {};
    return base(assetServerBaseUrl_) + "/localizations/ios/" + segment(appIdentifier_) + "/" + segment(appVersion_) +
           "/latest";
}

std::string KVLocalizationModule::localizationFileDownloadURL() const {
    std::lock_guard lock(mutex_);
    if (appIdentifier_.empty() || appVersion_.empty() || remoteVersion_.empty()) return {};
    return base(assetServerBaseUrl_) + "/localizations/ios/" + segment(appIdentifier_) + "/" + segment(appVersion_) +
           "/" + segment(remoteVersion_) + ".zip";
}

bool KVLocalizationModule::localizationBundlePathExists() const {
    std::error_code ec;
    return std::filesystem::exists(localizationBundlePath(), ec);
}

bool KVLocalizationModule::createLocalizationBundle(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::create_directory(path, ec)) return false;
    return platform::PropertyList::writeFile((std::filesystem::path(path) / "Info.plist").string(),
                                             platform::Dictionary{{"CFBundleIdentifier", kBundleIdentifier}});
}

void KVLocalizationModule::createLocalizationBundleAtPath(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) createLocalizationBundle(path);
    KVLocalization::sharedLocalization()->setBundleExists(true);
}

void KVLocalizationModule::post(const char* name, const std::string& key, const std::string& value) {
    platform::Value info;
    if (!key.empty()) info = platform::Dictionary{{key, value}};
    platform::NotificationCenter::defaultCenter().post(name, this, info);
}

void KVLocalizationModule::background(std::function<std::string()> work,
                                      std::function<void(KVLocalizationModule&, std::string)> then) {
    ++outstanding_;
    std::weak_ptr<KVLocalizationModule> weak = weak_from_this();
    backgroundQueue_.add([weak, work = std::move(work), then = std::move(then)] {
        std::string result = work();
        // Hand the result to the main loop without waiting for it: the main thread may be the
        // one waiting for this queue.
        platform::MainLoop::main().post([weak, then, result = std::move(result)] {
            if (auto self = weak.lock()) {
                then(*self, result);
                --self->outstanding_;
            }
        });
    });
}

void KVLocalizationModule::automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(int days) {
    downloadHandler_ = std::make_shared<KVLocalizationDownloadHandler>(weak_from_this());
    auto& defaults = platform::UserDefaults::standard();
    const platform::Value last = defaults.objectForKey(kLocalizationLastUpdateKey);
    const platform::Value lastVersion = defaults.objectForKey(kLocalizationLastAppVersionKey);
    const std::string app = appVersion();
    if (last.asDate() && lastVersion.isString()) {
        const double elapsed = platform::MainLoop::main().now() - last.asDate()->secondsSince1970;
        // A check date in the future (a clock set back) does not silence checks for good.
        if (elapsed >= 0 && elapsed < days * 86400.0 && (app.empty() || app == *lastVersion.asString())) return;
    }
    const std::string url = localizationVersionURL();
    if (url.empty()) return;
    downloadHandler_->automaticallyCheckLocalizationVersionInBackgroundAtURLPath(url);
}

void KVLocalizationModule::loadLocalizationFileVersionFromURL(const std::string& url) {
    post(KVLocalizationDidStartDownloadingLocalizationVersionNotification);
    auto response = std::make_shared<platform::HttpResponse>();
    background(
        [url, response] {
            *response = platform::HttpClient::perform(get(url, kMaxVersionBytes));
            return failureOf(*response);
        },
        [response](KVLocalizationModule& self, std::string error) {
            std::string version = trim(response->body);
            if (error.empty() && version.empty()) error = "the server answered no version";
            if (!error.empty()) {
                self.post(KVLocalizationDidFailDownloadingLocalizationVersionNotification,
                          KVLocalizationNotificationErrorKey, error);
                return;
            }
            {
                std::lock_guard lock(self.mutex_);
                self.remoteVersion_ = version;
            }
            self.post(KVLocalizationDidDownloadLocalizationVersionNotification, KVLocalizationNotificationVersionKey,
                      version);
        });
}

void KVLocalizationModule::loadLocalizationZipFileFromURL(const std::string& url) {
    if (url.empty()) {
        post(KVLocalizationDidFailDownloadingLocalizationFileNotification, KVLocalizationNotificationErrorKey,
             "no archive address");
        return;
    }
    if (!localizationBundlePathExists()) createLocalizationBundleAtPath(localizationBundlePath());
    post(KVLocalizationDidStartDownloadingLocalizationFileNotification);
    const std::string target = downloadedFilePath();
    background(
        [url, target] {
            platform::HttpResponse r = platform::HttpClient::perform(get(url, kMaxArchiveBytes));
            std::string error = failureOf(r);
            if (!error.empty()) return error;
            platform::files::createDirectories(std::filesystem::path(target).parent_path().string());
            if (!platform::files::writeAtomically(target, r.body, &error)) return "cannot store the archive: " + error;
            return std::string();
        },
        [](KVLocalizationModule& self, std::string error) {
            if (!error.empty()) {
                self.post(KVLocalizationDidFailDownloadingLocalizationFileNotification,
                          KVLocalizationNotificationErrorKey, error);
                return;
            }
            self.post(KVLocalizationDidFinishDownloadingLocalizationFileNotification);
            self.unpackDownloadedFile();
        });
}

void KVLocalizationModule::unpackDownloadedFile() {
    const std::string archive = downloadedFilePath(), bundle = localizationBundlePath();
    background([archive, bundle] { return platform::zip::unpack(archive, bundle).error; },
               [](KVLocalizationModule& self, std::string error) {
                   if (!error.empty()) {
                       self.post(KVLocalizationDidFailUpdatingLocalizationNotification,
                                 KVLocalizationNotificationErrorKey, error);
                       return;
                   }
                   self.post(KVLocalizationDidUpdateLocalizationNotification);
               });
}
