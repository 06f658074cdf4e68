#include "app/localization/KVLocalizationModule.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/localization/KVLocalizationDownloadHandler.h"
#include "app/localization/KVLocalizationViewController.h"
#include "app/styling/KVUINavigationController.h"
#include "ui/Window.h"
#include "framework/common/KVLocalization.h"
#include "platform/Bundle.h"
#include "platform/Config.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Text.h"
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
    assetServerBaseUrl_ = platform::Config::shared().value("localizationBaseUrl", kDefaultAssetServerBaseUrl);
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

std::shared_ptr<ui::NavigationController> KVLocalizationModule::localizationViewController() {
    const std::string url = localizationVersionURL();
    return localizationViewControllerForFileVersionVersionDownloadURLDownloadURL(
        std::nullopt, url.empty() ? std::nullopt : std::optional<std::string>(url), std::nullopt);
}

std::shared_ptr<ui::NavigationController> KVLocalizationModule::localizationViewControllerForFileVersionVersionDownloadURLDownloadURL(
    std::optional<std::string> version, std::optional<std::string> versionDownloadURL,
    std::optional<std::string> downloadURL) {
    auto screen = std::make_shared<KVLocalizationViewController>();
    screen->setRemoteVersion(std::move(version));
    screen->setDownloadURL(std::move(downloadURL));
    screen->setVersionDownloadURL(std::move(versionDownloadURL));
    screen->setLocalizationModule(shared_from_this());
    return std::make_shared<KVUINavigationController>(screen);
}

namespace {
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

bool KVLocalizationModule::handleOpenURL(const std::string& url) {
    return handleOpenURLWithScheme(url, platform::Bundle::main().infoValue("CFBundleIdentifier").toString());
}

bool KVLocalizationModule::handleOpenURLWithScheme(const std::string& url, const std::string& scheme) {
    const auto sep = url.find("://");
    if (scheme.empty() || sep == std::string::npos || url.substr(0, sep) != scheme) return false;
    std::string rest = url.substr(sep + 3);
    const auto q = rest.find('?');
    std::string host = rest.substr(0, std::min(q, rest.find('/')));
    if (host != "localization") return false;
    std::optional<std::string> version, downloadURL;
    if (q != std::string::npos) {
        std::string_view query(rest);
        query.remove_prefix(q + 1);
        while (!query.empty()) {
            auto amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            auto eq = pair.find('=');
            const std::string key(pair.substr(0, eq));
            const std::string value = eq == std::string_view::npos ? "" : percentDecoded(pair.substr(eq + 1));
            if (key == "version") version = value;
            if (key == "download-url") downloadURL = value;
            query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        }
    }
    if (!downloadURL) {
        std::fprintf(stderr, "Can't open url %s\n", platform::printableText(url).c_str());
        return false;
    }
    auto module = create();
    auto nav = module->localizationViewControllerForFileVersionVersionDownloadURLDownloadURL(version, std::nullopt,
                                                                                            downloadURL);
    ui::Window* window = ui::Window::keyWindow();
    if (window && window->rootViewController()) {
        if (ui::ViewController* top = window->topMostViewController()) top->presentViewController(nav, true);
    } else if (window) {
        if (auto* screen = dynamic_cast<KVLocalizationViewController*>(nav->topViewController()))
            screen->setViewPresentedAsSubview(true);
        window->addSubview(nav->view());
    }
    return true;
}
