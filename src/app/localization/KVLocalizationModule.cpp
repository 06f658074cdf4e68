/*
 * Builds the asset server's addresses, runs version requests, archive downloads and unpacking on a
 * background queue, and announces the outcomes as notifications. A version answer is stored and
 * announced; an observer may then ask for the archive, and the end of that download queues the
 * unpacking into the bundle folder. mutex_ guards the text fields and is released before
 * notifications go out, because observers call back into locking methods. outstanding_ rises when
 * work is queued and falls through done() when its result is handled. Callbacks hold the module
 * weakly, so it must be owned by a shared_ptr, as create() ensures.
 */
#include "app/localization/KVLocalizationModule.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/localization/KVLocalizationDownloadHandler.h"
#include "app/localization/KVLocalizationViewController.h"
#include "app/localization/URLCoding.h"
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

constexpr char kBundleIdentifier[] = "com.fennowlark.localization.bundle";

// One path segment, percent-encoded (RFC 3986 unreserved characters stay), so a version text
// from the server cannot leave its place in the address.
std::string segment(const std::string& s) {
    std::string out;
    // Unsigned, because std::isalnum is undefined for negative values; bytes of a multi-byte
    // character are encoded one by one.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the closing zero: a space becomes
            // "%20", a slash "%2F".
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    // Dots pass the loop unchanged, but "." and ".." alone are path steps, so they become "_" and
    // "__". A version "1..2" stays as it is.
    return out == "." || out == ".." ? std::string(out.size(), '_') : out;
}

// Strips all trailing slashes, so that appending "/localizations" gives a single slash whether or
// not the configured address ends in one.
std::string base(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

std::shared_ptr<KVLocalizationModule> KVLocalizationModule::sharedModule() {
    static std::once_flag once;
    static std::shared_ptr<KVLocalizationModule> shared;
    // Threads that arrive together for the first time wait here until one of them has built the
    // module.
    std::call_once(once, [] { shared = create(); });
    return shared;
}

std::shared_ptr<KVLocalizationModule> KVLocalizationModule::create() {
    // The constructor is private, which std::make_shared could not reach. The shared_ptr must
    // exist before weak_from_this() or shared_from_this() is of use, which is why the constructor
    // starts no work.
    return std::shared_ptr<KVLocalizationModule>(new KVLocalizationModule());
}

KVLocalizationModule::KVLocalizationModule() {
    localizationBundlePath_ = KVLocalization::sharedLocalization()->localizationBundlePath();
    downloadedFilePath_ = (std::filesystem::path(platform::Paths::temp()) / kDownloadedFileName).string();
    appIdentifier_ = platform::Bundle::main().infoValue("CFBundleIdentifier").toString();
    appVersion_ = platform::Bundle::main().infoValue("CFBundleShortVersionString").toString();
    assetServerBaseUrl_ = platform::Config::shared().value("localizationBaseUrl", kDefaultAssetServerBaseUrl);
}

KVLocalizationModule::~KVLocalizationModule() {
    // Nothing it started may keep the module (or whoever lets it go) waiting: a transfer in
    // progress is cancelled, queued work never runs.
    if (fileDownloader_) fileDownloader_->cancel();
    // Requests that have ended are expired here and are skipped; those still alive are told to
    // stop.
    for (auto& weak : versionRequests_)
        if (auto op = weak.lock()) op->cancelRequest();
    backgroundQueue_.cancelAll();
    // Waiting comes last: the transfers have been told to stop and the queue has been cleared, so
    // only work already running is left to wait for.
    backgroundQueue_.waitUntilAllFinished();
}

// Each getter returns a copy made while the lock is held, so the caller's text is unaffected by a
// later setter on another thread.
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
        // Copied rather than moved, because the same text is handed to the text lookup below.
        localizationBundlePath_ = path;
    }
    // Called after the lock is released, so that mutex_ is not held while another object's code
    // runs.
    KVLocalization::sharedLocalization()->setLocalizationBundlePath(std::move(path));
}

std::string KVLocalizationModule::localizationVersionURL() const {
    std::lock_guard lock(mutex_);
    // The fields are read directly: the getters would lock mutex_ a second time, and std::mutex is
    // not recursive.
    if (appIdentifier_.empty() || appVersion_.empty()) return {};
    // Identifier "my.app" and version "2.1" give the path "/localizations/ios/my.app/2.1/latest".
    return base(assetServerBaseUrl_) + "/localizations/ios/" + segment(appIdentifier_) + "/" + segment(appVersion_) +
           "/latest";
}

std::string KVLocalizationModule::localizationFileDownloadURL() const {
    std::lock_guard lock(mutex_);
    // remoteVersion_ is empty until a version answer has arrived, so there is no archive address
    // before the first one.
    if (appIdentifier_.empty() || appVersion_.empty() || remoteVersion_.empty()) return {};
    // With the identifier "my.app", version "2.1" and server version "17" the path ends in
    // "/my.app/2.1/17.zip".
    return base(assetServerBaseUrl_) + "/localizations/ios/" + segment(appIdentifier_) + "/" + segment(appVersion_) +
           "/" + segment(remoteVersion_) + ".zip";
}

std::optional<std::string> KVLocalizationModule::deleteLocalizationBundle() {
    std::error_code ec;
    // A folder that does not exist is no error for remove_all, so deleting twice succeeds. On a
    // real error the text lookup is left as it was, though part of the folder may already be gone.
    std::filesystem::remove_all(localizationBundlePath(), ec);
    if (ec) return ec.message();
    auto texts = KVLocalization::sharedLocalization();
    texts->setBundleExists(false);
    texts->setLocalizationBundle(nullptr);
    return std::nullopt;
}

bool KVLocalizationModule::localizationBundlePathExists() const {
    std::error_code ec;
    return std::filesystem::exists(localizationBundlePath(), ec);
}

bool KVLocalizationModule::createLocalizationBundle(const std::string& path) {
    std::error_code ec;
    // Makes only the last folder of the path, so its parent must exist. The answer is also false
    // when the folder is already there, and then no Info.plist is written.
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
    // Without a key the user info stays an empty value, as for the notifications that only mark a
    // step.
    if (!key.empty()) info = platform::Dictionary{{key, value}};
    // The sender is this module's address; observers register with it to follow one module among
    // several.
    platform::NotificationCenter::defaultCenter().post(name, this, info);
}

void KVLocalizationModule::automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(int days) {
    // Replaces the handler of an earlier call. It gets a weak pointer because the module owns it,
    // and a strong one would keep both alive for good.
    downloadHandler_ = std::make_shared<KVLocalizationDownloadHandler>(weak_from_this());
    auto& defaults = platform::UserDefaults::standard();
    const platform::Value last = defaults.objectForKey(kLocalizationLastUpdateKey);
    const platform::Value lastVersion = defaults.objectForKey(kLocalizationLastAppVersionKey);
    const std::string app = appVersion();
    // A missing entry, or one of another type, makes the check due.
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
    // Posted before the request is queued, so observers have reset their state by the time an
    // answer arrives.
    post(KVLocalizationDidStartDownloadingLocalizationVersionNotification);
    auto op = std::make_shared<KVDownloadVersionOperation>(url);
    op->setDelegate(weak_from_this());
    // Drops the entries of finished requests, so the list does not grow with each check; the
    // destructor walks what is left.
    std::erase_if(versionRequests_, [](const auto& w) { return w.expired(); });
    versionRequests_.push_back(op);
    // Counted before the operation is queued, so that its done() cannot come first.
    ++outstanding_;
    backgroundQueue_.add(op);
}

void KVLocalizationModule::downloadVersionOperationDidDownloadVersionString(KVDownloadVersionOperation&,
                                                                            const std::string& text) {
    // Taken off the count before notifying; a download started by an observer then counts itself.
    done();
    {
        // The lock ends with this block: observers of the notification below call
        // localizationFileDownloadURL(), which takes mutex_ and would otherwise deadlock.
        std::lock_guard lock(mutex_);
        remoteVersion_ = text;
    }
    post(KVLocalizationDidDownloadLocalizationVersionNotification, KVLocalizationNotificationVersionKey, text);
}

void KVLocalizationModule::downloadVersionOperationDidFailWithError(KVDownloadVersionOperation&, const std::string& error) {
    // remoteVersion_ keeps the last version that did arrive; a failed request does not clear it.
    done();
    post(KVLocalizationDidFailDownloadingLocalizationVersionNotification, KVLocalizationNotificationErrorKey, error);
}

void KVLocalizationModule::loadLocalizationZipFileFromURL(const std::string& url) {
    // Reported as a failed download without a start notification and without touching the count,
    // since nothing was queued.
    if (url.empty()) {
        post(KVLocalizationDidFailDownloadingLocalizationFileNotification, KVLocalizationNotificationErrorKey,
             "no archive address");
        return;
    }
    // The bundle folder is prepared before the transfer, because the unpacking that follows a
    // successful download writes into it.
    if (!localizationBundlePathExists()) createLocalizationBundleAtPath(localizationBundlePath());
    // A newer request replaces a download in progress. The queued work keeps its own pointer to
    // the old downloader, so replacing the member does not destroy it in mid-transfer.
    if (fileDownloader_) fileDownloader_->cancel();
    fileDownloader_ = LargeFileDownloader::initWithUrlAndFileName(url, downloadedFilePath());
    fileDownloader_->setDelegate(weak_from_this());
    // The limits are set before the start: 64 * 1024 * 1024 = 67108864 bytes and 300 seconds for
    // the whole transfer.
    fileDownloader_->setMaxBytes(kMaxArchiveBytes);
    fileDownloader_->setTotalTimeout(kArchiveTotalTimeoutSeconds);
    post(KVLocalizationDidStartDownloadingLocalizationFileNotification);
    // The transfer blocks its thread until it ends: a queue's thread, never the main loop's.
    ++outstanding_;
    std::weak_ptr<KVLocalizationModule> weak = weak_from_this();
    // Captures the downloader strongly, to survive until the transfer ends, and the module weakly,
    // so a running transfer does not keep it alive.
    backgroundQueue_.add([weak, downloader = fileDownloader_] {
        downloader->startDownloading();
        // A cancelled download reports nothing; it is over all the same.
        if (downloader->isCancelled())
            platform::MainLoop::main().post([weak] {
                if (auto self = weak.lock()) self->done();
            });
    });
}

void KVLocalizationModule::downloadingDidEnd(LargeFileDownloader& downloader) {
    std::weak_ptr<KVLocalizationModule> weak = weak_from_this();
    // The file name is copied now, since the downloader may be gone when the main loop gets to
    // this. If the module is gone by then, the result is dropped.
    platform::MainLoop::main().post([weak, file = downloader.fileName()] {
        auto self = weak.lock();
        if (!self) return;
        self->done();
        // Says only that the transfer is over. Whether the texts were installed follows later, as
        // the update or the failed-update notification.
        self->post(KVLocalizationDidFinishDownloadingLocalizationFileNotification);
        self->queueUnzip(file);
    });
}

void KVLocalizationModule::downloadingForFailedWithError(LargeFileDownloader&, const LargeFileDownloadError& error) {
    std::weak_ptr<KVLocalizationModule> weak = weak_from_this();
    // The domain goes to the log only when it adds something to the description; observers receive
    // just the description.
    if (error.description != error.domain) std::fprintf(stderr, "localization download failed: %s\n", error.domain.c_str());
    platform::MainLoop::main().post([weak, text = error.description] {
        auto self = weak.lock();
        if (!self) return;
        self->done();
        self->post(KVLocalizationDidFailDownloadingLocalizationFileNotification, KVLocalizationNotificationErrorKey, text);
    });
}

void KVLocalizationModule::loadLocalizationZipFileFromFileAtPath(const std::string& path) {
    // Unpacks an archive already on disk, with none of the download notifications; the folder is
    // needed here just as after a download.
    if (!localizationBundlePathExists()) createLocalizationBundleAtPath(localizationBundlePath());
    queueUnzip(path);
}

void KVLocalizationModule::queueUnzip(const std::string& archive) {
    // The target folder is read when the work is queued, so a path set afterwards applies to later
    // archives only.
    auto op = std::make_shared<KVUnzipOperation>(archive, localizationBundlePath());
    op->setDelegate(weak_from_this());
    ++outstanding_;
    backgroundQueue_.add(op);
}

void KVLocalizationModule::unzipOperationSuccess(KVUnzipOperation&) {
    done();
    post(KVLocalizationDidUpdateLocalizationNotification);
}

void KVLocalizationModule::unzipOperationDidFailWithError(KVUnzipOperation&, const std::string& error) {
    done();
    // Goes out under the update's failure name, not the download's; the automatic checker does not
    // observe it, the version screen does.
    post(KVLocalizationDidFailUpdatingLocalizationNotification, KVLocalizationNotificationErrorKey, error);
}

std::shared_ptr<ui::NavigationController> KVLocalizationModule::localizationViewController() {
    const std::string url = localizationVersionURL();
    // An empty address is passed on as no address, which keeps the screen from sending a request
    // when it appears.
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
    // The screen shares ownership of the module. For a link this is what keeps the module alive
    // after handleOpenURLWithScheme() returns.
    screen->setLocalizationModule(shared_from_this());
    return std::make_shared<KVUINavigationController>(screen);
}

bool KVLocalizationModule::handleOpenURL(const std::string& url) {
    return handleOpenURLWithScheme(url, platform::Bundle::main().infoValue("CFBundleIdentifier").toString());
}

std::optional<KVLocalizationModule::Link> KVLocalizationModule::parseLink(const std::string& url, const std::string& scheme) {
    const auto sep = url.find("://");
    // The scheme must match exactly, including case; an empty expected scheme matches nothing.
    if (scheme.empty() || sep == std::string::npos || url.substr(0, sep) != scheme) return std::nullopt;
    std::string rest = url.substr(sep + 3);
    const auto q = rest.find('?');
    // The host ends at the first slash or question mark, or at the end of the text when neither is
    // there. In "localization/x?version=3" the slash is at 12 and the question mark at 14, so 12
    // characters are taken.
    std::string host = rest.substr(0, std::min(q, rest.find('/')));
    if (host != "localization") return std::nullopt;
    Link link;
    if (q != std::string::npos) {
        // The views point into rest, which must stay unchanged until the loop ends.
        std::string_view query(rest);
        query.remove_prefix(q + 1);
        while (!query.empty()) {
            // For "version=3&download-url=a" the first ampersand is at 9, so the pair is
            // "version=3" and 10 characters are removed; the last pair has no ampersand and takes
            // all that is left.
            auto amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            auto eq = pair.find('=');
            const std::string key(pair.substr(0, eq));
            // Only the first equals sign divides the pair, so a value may contain more of them. A
            // key without one gets an empty value, which differs from a missing key.
            const std::string value = eq == std::string_view::npos ? "" : urlDecodedString(pair.substr(eq + 1));
            // Unknown keys are skipped, and of a repeated key the last value counts.
            if (key == "version") link.version = value;
            if (key == "download-url") link.downloadURL = value;
            query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        }
    }
    return link;
}

bool KVLocalizationModule::isOnAssetServer(const std::string& url) const {
    return platform::HttpClient::sameOrigin(assetServerBaseUrl(), url);
}

bool KVLocalizationModule::handleOpenURLWithScheme(const std::string& url, const std::string& scheme) {
    const auto link = parseLink(url, scheme);
    if (!link) return false;
    // A separate module keeps the link's screen apart from the shared module's version, downloads
    // and observers. Its asset server is the configured one, not one set on the shared module.
    auto module = create();
    // Tested before any screen is built; a link without an archive address is refused as well.
    if (!link->downloadURL || !module->isOnAssetServer(*link->downloadURL)) {
        std::fprintf(stderr, "Can't open url %s\n", platform::printableText(url).c_str());
        return false;
    }
    // No version address is passed, so the screen shows the link's version and sends no version
    // request of its own.
    auto nav = module->localizationViewControllerForFileVersionVersionDownloadURLDownloadURL(link->version, std::nullopt,
                                                                                            link->downloadURL);
    ui::Window* window = ui::Window::keyWindow();
    if (window && window->rootViewController()) {
        if (ui::ViewController* top = window->topMostViewController()) top->presentViewController(nav, true);
    } else if (window) {
        // With no root controller to present from, the view goes straight into the window, and the
        // screen must know this so that Done removes the view instead of dismissing.
        if (auto* screen = dynamic_cast<KVLocalizationViewController*>(nav->topViewController()))
            screen->setViewPresentedAsSubview(true);
        window->addSubview(nav->view());
    }
    return true;
}
