#pragma once
// Downloadable texts: asks the asset server for the current localization version of this
// application version, downloads its zip archive when it differs from the installed one and
// unpacks it into "Localization.bundle" in the documents folder, where the text lookup reads.
// The version request (KVDownloadVersionOperation), the archive download (LargeFileDownloader)
// and the unpacking (KVUnzipOperation) run on a background queue, each bounded in time; results
// and notifications arrive on the main loop. Failures travel as notifications with an error
// text. A module that goes away cancels what it started instead of waiting for it.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/localization/KVDownloadVersionOperation.h"
#include "app/localization/KVUnzipOperation.h"
#include "framework/common/LargeFileDownloader.h"
#include "platform/SerialQueue.h"

class KVLocalizationDownloadHandler;
class KVLocalizationViewController;
namespace ui {
class NavigationController;
}

// Notification names (each text is its own name) and user-info keys.
inline constexpr char KVLocalizationDidStartDownloadingLocalizationVersionNotification[] =
    "KVLocalizationDidStartDownloadingLocalizationVersionNotification";
inline constexpr char KVLocalizationDidDownloadLocalizationVersionNotification[] =
    "KVLocalizationDidDownloadLocalizationVersionNotification";
inline constexpr char KVLocalizationDidFailDownloadingLocalizationVersionNotification[] =
    "KVLocalizationDidFailDownloadingLocalizationVersionNotification";
inline constexpr char KVLocalizationDidStartDownloadingLocalizationFileNotification[] =
    "KVLocalizationDidStartDownloadingLocalizationFileNotification";
inline constexpr char KVLocalizationDidFinishDownloadingLocalizationFileNotification[] =
    "KVLocalizationDidFinishDownloadingLocalizationFileNotification";
inline constexpr char KVLocalizationDidFailDownloadingLocalizationFileNotification[] =
    "KVLocalizationDidFailDownloadingLocalizationFileNotification";
inline constexpr char KVLocalizationDidUpdateLocalizationNotification[] = "KVLocalizationDidUpdateLocalizationNotification";
inline constexpr char KVLocalizationDidFailUpdatingLocalizationNotification[] =
    "KVLocalizationDidFailUpdatingLocalizationNotification";
inline constexpr char KVLocalizationNotificationVersionKey[] = "KVLocalizationNotificationVersionKey";
inline constexpr char KVLocalizationNotificationErrorKey[] = "KVLocalizationNotificationErrorKey";

// User-defaults keys of the automatic check.
inline constexpr char kLocalizationLastUpdateKey[] = "localization/lastupdate";
inline constexpr char kLocalizationLastAppVersionKey[] = "localization/lastappversion";

class KVLocalizationModule : public std::enable_shared_from_this<KVLocalizationModule>,
                             public LargeFileDownloaderDelegate,
                             public KVDownloadVersionOperationDelegate,
                             public KVUnzipOperationDelegate {
public:
    // An archive larger than this is no localization.
    static constexpr std::int64_t kMaxArchiveBytes = 64ll * 1024 * 1024;
    static constexpr double kArchiveTotalTimeoutSeconds = 300.0;

    // The asset server unless the configuration's "localizationBaseUrl" or a setter says otherwise.
    static constexpr const char* kDefaultAssetServerBaseUrl = "https://assets.fennowlark.com";
    static constexpr const char* kDownloadedFileName = "loccalization.zip";

    static std::shared_ptr<KVLocalizationModule> sharedModule();
    // A module of its own (the version screen opened by a link uses one).
    static std::shared_ptr<KVLocalizationModule> create();
    ~KVLocalizationModule();

    // Checks the version when no check is stored, the last one is `days` or more days old, or
    // the application's version changed since; downloads and installs a differing version.
    void automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(int days);

    void loadLocalizationFileVersionFromURL(const std::string& url);
    void loadLocalizationZipFileFromURL(const std::string& url);
    void loadLocalizationZipFileFromFileAtPath(const std::string& path);
    // The archive's and the version's addresses; empty when a part is missing.
    std::string localizationFileDownloadURL() const;
    std::string localizationVersionURL() const;

    bool localizationBundlePathExists() const;
    // Removes the bundle folder, so the texts built into the application stand again; the
    // reason when that failed.
    std::optional<std::string> deleteLocalizationBundle();

    // The version screen in a new navigation controller: for this module's own version address,
    // or for a known server version and archive address (a link).
    std::shared_ptr<ui::NavigationController> localizationViewController();
    std::shared_ptr<ui::NavigationController> localizationViewControllerForFileVersionVersionDownloadURLDownloadURL(
        std::optional<std::string> version, std::optional<std::string> versionDownloadURL,
        std::optional<std::string> downloadURL);
    // A link "<bundle identifier>://localization?version=..&download-url=.." opens the version
    // screen on the key window; anything else answers false, and so does an archive address
    // that is not on the configured asset server (a link can come from anywhere).
    static bool handleOpenURL(const std::string& url);
    static bool handleOpenURLWithScheme(const std::string& url, const std::string& scheme);
    struct Link {
        std::optional<std::string> version;
        std::optional<std::string> downloadURL;
    };
    // The query of a localization link (values percent-decoded); nothing when `url` is no
    // localization link of `scheme`.
    static std::optional<Link> parseLink(const std::string& url, const std::string& scheme);
    // Whether `url` lies on this module's asset server (same scheme, host and port).
    bool isOnAssetServer(const std::string& url) const;
    // Creates the folder with its Info.plist when nothing is at `path`, then tells the text
    // lookup that a bundle exists.
    static void createLocalizationBundleAtPath(const std::string& path);
    static bool createLocalizationBundle(const std::string& path);

    std::string appIdentifier() const;
    void setAppIdentifier(std::string id);
    std::string appVersion() const;
    void setAppVersion(std::string version);
    std::string remoteVersion() const;
    std::string localizationBundlePath() const;
    void setLocalizationBundlePath(std::string path);  // also the text lookup's
    std::string downloadedFilePath() const;
    std::string assetServerBaseUrl() const;
    void setAssetServerBaseUrl(std::string url);
    const std::shared_ptr<KVLocalizationDownloadHandler>& downloadHandler() const { return downloadHandler_; }

    // Tests: whether background work or its hand-back to the main loop is outstanding.
    bool isBusy() const { return outstanding_.load() > 0; }
    void waitForBackgroundWork() { backgroundQueue_.waitUntilAllFinished(); }

    // Delegate operations (on the main loop).
    void downloadVersionOperationDidDownloadVersionString(KVDownloadVersionOperation&, const std::string& text) override;
    void downloadVersionOperationDidFailWithError(KVDownloadVersionOperation&, const std::string& error) override;
    void unzipOperationDidFailWithError(KVUnzipOperation&, const std::string& error) override;
    void unzipOperationSuccess(KVUnzipOperation&) override;
    // The downloader's, on the download's thread: handed on to the main loop.
    void downloadingDidEnd(LargeFileDownloader& downloader) override;
    void downloadingForFailedWithError(LargeFileDownloader& downloader, const LargeFileDownloadError& error) override;

private:
    KVLocalizationModule();
    void post(const char* name, const std::string& key = {}, const std::string& value = {});
    void queueUnzip(const std::string& archive);
    void done() { --outstanding_; }

    mutable std::mutex mutex_;
    std::string localizationBundlePath_;
    std::string appIdentifier_;
    std::string appVersion_;
    std::string remoteVersion_;
    std::string downloadedFilePath_;
    std::string assetServerBaseUrl_;
    std::shared_ptr<KVLocalizationDownloadHandler> downloadHandler_;
    std::shared_ptr<LargeFileDownloader> fileDownloader_;
    std::vector<std::weak_ptr<KVDownloadVersionOperation>> versionRequests_;
    std::atomic<int> outstanding_{0};
    platform::OperationQueue backgroundQueue_{4};
};
