/*
 * Runs a KVLocalizationModule against a local HTTP server that hands out a version text and a zip
 * archive, and checks what is requested, installed, stored and announced. The fixture points the
 * module at that server and at a bundle path in a temporary folder, and collects the names of its
 * notifications. A test sets the server's answers through the fixture's fields, starts work on the
 * module, and calls settle() before it looks at the outcome, because the work runs in the
 * background and goes on through the main loop. Later tests drive the version screen, the links
 * that open it and the deletion of the bundle. The shared KVLocalization and the standard
 * UserDefaults outlive a test, so SetUp brings both in line with the new folder.
 */
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <chrono>
#include <optional>
#include <vector>

#include "app/localization/KVLocalizationDownloadHandler.h"
#include "app/localization/KVLocalizationModule.h"
#include "app/localization/URLCoding.h"
#include "platform/net/Url.h"
#include "app/localization/KVLocalizationViewController.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"
#include "framework/common/KVLocalization.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/StandInServer.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Milliseconds, for the main loop's clock; dates are compared in seconds, so this moment reads
// 1'700'000'000 there.
constexpr std::int64_t kNowMs = 1'700'000'000'000;
// In seconds, the unit of platform::Date.
constexpr double kDay = 86400;

// Goes through a file because zipOpen64 writes to a path; `scratch` must exist. Entry names are
// stored exactly as given, which the test with a "../../" name relies on.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& files, const fs::path& scratch) {
    const fs::path p = scratch / "make.zip";
    zipFile z = zipOpen64(p.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, data] : files) {
        zip_fileinfo fi{};
        zipOpenNewFileInZip64(z, name.c_str(), &fi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(z);
    }
    // Closing writes the archive's directory at the end of the file, so the bytes can be read only
    // after it.
    zipClose(z, nullptr);
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    fs::remove(p);
    return bytes;
}

// The short version string is what versionStringOfLocalizationBundle() reports once the bundle is
// installed. `version` goes into the XML unescaped, so it must hold no markup characters.
std::string infoPlist(const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.fennowlark.localization.bundle</string>"
           "<key>CFBundleShortVersionString</key><string>" + version + "</string></dict></plist>\n";
}

// The server's handlers read the answer fields at each request, on the server's own threads.
// Change those fields only while no request is running, that is before work starts or after
// settle().
class Localization : public testing::Test {
protected:
    // The data folder is set first, because the defaults are reloaded after it and
    // Paths::documents() then gives the bundle's place inside the temporary folder.
    void SetUp() override {
        folder.emplace("fw-l10n");
        root = folder->path();
        platform::Paths::setDataDir(root.string());
        platform::UserDefaults::standard().reload();
        // A fixed clock makes the age of a stored check exact, down to the limit of seven days.
        platform::MainLoop::main().reset(kNowMs);
        platform::MainLoop::main().adoptCurrentThreadAsMain();

        // Holds the same version the server announces, and a text for "Distance" only, so that
        // other keys have to come from elsewhere.
        archive = zipOf({{"Info.plist", infoPlist("12")},
                         {"en.lproj/Localizable.strings", "\"Distance\" = \"Distance (new)\";\n"}},
                        root);
        server.server().Get(R"(/localizations/ios/fennowlark/2\.1/latest)",
                            [this](const httplib::Request&, httplib::Response& res) {
                                res.status = versionStatus;
                                res.set_content(serverVersion, "text/plain");
                            });
        // Whatever single name is asked for, the same archive comes back; which one was asked for
        // shows only in paths() or targets().
        server.server().Get(R"(/localizations/ios/fennowlark/2\.1/([^/]+)\.zip)",
                            [this](const httplib::Request&, httplib::Response& res) {
                                res.status = archiveStatus;
                                res.set_content(archive, "application/zip");
                            });
        ASSERT_GT(server.start(), 0);

        // Only the path is chosen here. A bundle appears when a download is installed or
        // installVersion() writes one.
        bundle = (fs::path(platform::Paths::documents()) / "Localization.bundle").string();
        module = KVLocalizationModule::create();
        module->setAppIdentifier("fennowlark");
        module->setAppVersion("2.1");
        module->setAssetServerBaseUrl(server.baseUrl() + "/");
        module->setLocalizationBundlePath(bundle);
        // The object is shared by the whole process, so a flag left by the test before would
        // otherwise still claim a bundle.
        KVLocalization::sharedLocalization()->setBundleExists(fs::exists(bundle));

        // Listens to this module alone, as the sender, and notes names in the order they are
        // posted. Success and failure names are both on the list, so comparing `seen` as a whole
        // also proves that no failure was announced.
        for (const char* name : {KVLocalizationDidStartDownloadingLocalizationVersionNotification,
                                 KVLocalizationDidDownloadLocalizationVersionNotification,
                                 KVLocalizationDidFailDownloadingLocalizationVersionNotification,
                                 KVLocalizationDidStartDownloadingLocalizationFileNotification,
                                 KVLocalizationDidFinishDownloadingLocalizationFileNotification,
                                 KVLocalizationDidFailDownloadingLocalizationFileNotification,
                                 KVLocalizationDidUpdateLocalizationNotification,
                                 KVLocalizationDidFailUpdatingLocalizationNotification})
            observers.add(platform::NotificationCenter::defaultCenter().addObserver(
                name, module.get(), [this](const platform::Notification& n) { seen.push_back(n.name); }));
    }
    // Observers go before the module they name as sender, the module before the server it asks,
    // and the folder last, once the data folder no longer points into it.
    void TearDown() override {
        observers.clear();
        module.reset();
        server.stop();
        platform::Paths::setDataDir({});
        folder.reset();
    }
    // One round is not enough: a version answer handled on the main loop can start the archive's
    // download, whose end starts the installation. Each round waits for the background, lets the
    // main loop deliver, and stops once the module has nothing left to do.
    void settle() {
        for (int i = 0; i < 200; ++i) {
            module->waitForBackgroundWork();
            platform::MainLoop::main().runUntilIdle();
            if (!module->isBusy()) return;
        }
        // FAIL() leaves only settle(); the calling test is marked as failed but carries on with
        // its next line.
        FAIL() << "localization work did not settle";
    }
    // Puts a finished check into the past: 3 days give 1'700'000'000 - 259'200 = 1'699'740'800
    // seconds. A negative number of days gives a date in the future.
    void storeCheck(double daysAgo, const std::string& appVersion) {
        auto& d = platform::UserDefaults::standard();
        d.setObject(kLocalizationLastUpdateKey, platform::Date{kNowMs / 1000.0 - daysAgo * kDay});
        d.setString(kLocalizationLastAppVersionKey, appVersion);
    }
    // Writes the bundle without the module's help, so the shared lookup has to be told both the
    // path and that a bundle is there.
    void installVersion(const std::string& v) {
        fs::create_directories(bundle);
        std::ofstream(fs::path(bundle) / "Info.plist") << infoPlist(v);
        KVLocalization::sharedLocalization()->setLocalizationBundlePath(bundle);
        KVLocalization::sharedLocalization()->setBundleExists(true);
    }
    bool checkStored() const { return platform::UserDefaults::standard().hasKey(kLocalizationLastUpdateKey); }
    std::vector<std::string> paths() const {
        std::vector<std::string> p;
        for (const auto& r : server.requests()) p.push_back(r.path);
        return p;
    }
    // For tests where the escapes matter: the expected values still carry %0A or %2F as they were
    // sent.
    std::vector<std::string> targets() const {
        std::vector<std::string> t;
        for (const auto& r : server.requests()) t.push_back(r.target);
        return t;
    }

    // Optional, so that SetUp makes the folder and TearDown decides the moment it goes.
    std::optional<testsupport::TempFolder> folder;
    fs::path root;
    std::string bundle, archive;
    // Separate from the version inside `archive`; changing this text alone makes the server
    // announce something other than what gets installed.
    std::string serverVersion = "12";
    int versionStatus = 200, archiveStatus = 200;
    testsupport::StandInServer server;
    std::shared_ptr<KVLocalizationModule> module;
    platform::ObserverBag observers;
    std::vector<std::string> seen;
};

}  // namespace

// With no check date stored, the check is due whatever the number of days. The version answer
// differs from the missing bundle's, so the archive follows.
TEST_F(Localization, FirstStartDownloadsAndInstallsTheServersVersion) {
    module->automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(7);
    settle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/localizations/ios/fennowlark/2.1/latest",
                                                 "/localizations/ios/fennowlark/2.1/12.zip"}));
    EXPECT_EQ(seen, (std::vector<std::string>{KVLocalizationDidStartDownloadingLocalizationVersionNotification,
                                              KVLocalizationDidDownloadLocalizationVersionNotification,
                                              KVLocalizationDidStartDownloadingLocalizationFileNotification,
                                              KVLocalizationDidFinishDownloadingLocalizationFileNotification,
                                              KVLocalizationDidUpdateLocalizationNotification}));
    EXPECT_EQ(module->remoteVersion(), "12");
    // The downloaded archive stays in the temporary folder after it is installed.
    EXPECT_TRUE(fs::exists(fs::path(platform::Paths::temp()) / "loccalization.zip"));
    EXPECT_EQ(KVLocalization::sharedLocalization()->versionStringOfLocalizationBundle(), "12");
    auto& d = platform::UserDefaults::standard();
    ASSERT_NE(d.objectForKey(kLocalizationLastUpdateKey).asDate(), nullptr);
    // The date comes from the main loop's clock, not from the system's: 1'700'000'000'000 ms are
    // 1'700'000'000 seconds.
    EXPECT_DOUBLE_EQ(d.objectForKey(kLocalizationLastUpdateKey).asDate()->secondsSince1970, kNowMs / 1000.0);
    EXPECT_EQ(d.stringForKey(kLocalizationLastAppVersionKey), "2.1");

    // The downloaded text now comes first, then the application's own, then the key itself.
    fs::create_directories(root / "app" / "en.lproj");
    // "Distance" stands in both sources, "Speed" only in this one and "Cadence" in neither, so
    // each lookup below ends at a different stage.
    std::ofstream(root / "app" / "en.lproj" / "Localizable.strings")
        << "\"Distance\" = \"Distance (app)\";\n\"Speed\" = \"Speed (app)\";\n";
    // A lookup of its own, so that this application bundle does not stay behind in the shared one.
    KVLocalization lookup;
    lookup.setLocalizationBundlePath(bundle);
    lookup.setBundleExists(true);
    lookup.setAppBundle(std::make_shared<platform::Bundle>((root / "app").string(), std::vector<std::string>{"en"}));
    EXPECT_EQ(lookup.localizedStringWithKeyComment("Distance", ""), "Distance (new)");
    EXPECT_EQ(lookup.localizedStringWithKeyComment("Speed", ""), "Speed (app)");
    EXPECT_EQ(lookup.localizedStringWithKeyComment("Cadence", ""), "Cadence");
}

// The check still costs the version request; equal versions only save the archive. The date is
// stored all the same, so the next check waits its days.
TEST_F(Localization, TheInstalledVersionIsNotDownloadedAgain) {
    installVersion("12");
    module->automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(7);
    settle();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/localizations/ios/fennowlark/2.1/latest"}));
    EXPECT_TRUE(checkStored());
}

// A check is due from exactly the seventh day on, after a change of application version, or when
// the stored date lies ahead of the clock. At 6.99 days 603'936 of the 604'800 seconds have
// passed, 864 too few.
TEST_F(Localization, TheSevenDayAndNewVersionRules) {
    struct Case { const char* name; double daysAgo; std::string storedAppVersion; bool asks; };
    const Case cases[] = {
        {"3 days, same version", 3, "2.1", false},
        {"6.99 days", 6.99, "2.1", false},
        {"exactly 7 days", 7, "2.1", true},
        {"30 days", 30, "2.1", true},
        {"3 days, new application version", 3, "2.0", true},
        {"a check date in the future", -2, "2.1", true},
    };
    // Matches the server's version, so a due check makes exactly one request and the count tells
    // only whether it asked.
    installVersion("12");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // Written anew for each case, because a check that was due has stored its own date.
        storeCheck(c.daysAgo, c.storedAppVersion);
        module->automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(7);
        settle();
        EXPECT_EQ(server.requestCount(), c.asks ? 1u : 0u);
    }
}

// The date depends on the version answer alone. After a 500 nothing is stored and the next start
// asks again; after a 200 it is stored even if the archive is missing or damaged, and the same
// day's next start stays silent.
TEST_F(Localization, EveryVersionAnswerStoresTheCheckDatesSoOnlyAFailedVersionRequestIsAskedAgain) {
    struct Case { const char* name; int versionStatus, archiveStatus; std::string archive; const char* failure; bool stored; };
    const Case cases[] = {
        {"version server error", 500, 200, "", KVLocalizationDidFailDownloadingLocalizationVersionNotification, false},
        {"archive missing", 200, 404, "", KVLocalizationDidFailDownloadingLocalizationFileNotification, true},
        {"archive damaged", 200, 200, "PK\x03\x04 not really", KVLocalizationDidFailUpdatingLocalizationNotification, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        // Without the date the check is due, whatever the case before stored.
        platform::UserDefaults::standard().remove(kLocalizationLastUpdateKey);
        versionStatus = c.versionStatus;
        archiveStatus = c.archiveStatus;
        // An empty text leaves the archive as it was. The damaged bytes would stay for later
        // cases, so that case comes last.
        if (!c.archive.empty()) archive = c.archive;
        module->automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(7);
        settle();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), c.failure);
        EXPECT_EQ(checkStored(), c.stored);
        // No failure leaves an installed version behind, not even the archive that arrived but
        // could not be unpacked.
        EXPECT_FALSE(KVLocalization::sharedLocalization()->versionStringOfLocalizationBundle().has_value());

        // The next start, the same day.
        server.clearRequests();
        module->automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(7);
        settle();
        // The clock has not moved, so a stored date is of age zero and no request goes out.
        EXPECT_EQ(server.requestCount() > 0, !c.stored);
    }
}

// The ordinary entry comes first in the archive, yet it must not be installed either: one bad name
// rejects the whole archive.
TEST_F(Localization, AMaliciousArchiveIsRejectedWithNothingWrittenOutside) {
    archive = zipOf({{"en.lproj/Localizable.strings", "\"Distance\" = \"x\";"}, {"../../escaped.txt", "pwned"}}, root);
    module->automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(7);
    settle();
    EXPECT_EQ(seen.back(), KVLocalizationDidFailUpdatingLocalizationNotification);
    EXPECT_FALSE(fs::exists(fs::path(bundle) / "en.lproj"));
    // Searches the whole temporary folder, since where "../../" leads depends on the folder the
    // unpacking starts from.
    for (auto& e : fs::recursive_directory_iterator(root)) EXPECT_NE(e.path().filename(), "escaped.txt") << e.path();
}

// Versions are compared as exact text. The archive installs "12" each time while the server keeps
// saying "12" with a line break, so the two never match and the second check downloads again.
TEST_F(Localization, AVersionWithATrailingLineBreakIsDownloadedAtEveryCheck) {
    serverVersion = "12\n";  // as the server sent it: never the installed "12"
    installVersion("12");
    for (int check = 0; check < 2; ++check) {
        SCOPED_TRACE(check);
        server.clearRequests();
        // Otherwise the date stored by the first round would keep the second from asking.
        platform::UserDefaults::standard().remove(kLocalizationLastUpdateKey);
        module->automaticallyDownloadLatestLocalizationAfterUpdateOrNumberOfDays(7);
        settle();
        EXPECT_EQ(module->remoteVersion(), "12\n");
        EXPECT_EQ(targets(), (std::vector<std::string>{"/localizations/ios/fennowlark/2.1/latest",
                                                       "/localizations/ios/fennowlark/2.1/12%0A.zip"}));
        EXPECT_EQ(seen.back(), KVLocalizationDidUpdateLocalizationNotification);
        EXPECT_TRUE(checkStored());
    }
}

// The version fills one segment of the path: "/" becomes %2F, "?" %3F and "=" %3D, while dots
// stay. The two loads are started by hand, in this order, because the archive's address is built
// from the version received.
TEST_F(Localization, TheVersionTextStaysInItsPlaceInTheArchivesAddress) {
    serverVersion = "../../admin?x=1";
    module->loadLocalizationFileVersionFromURL(module->localizationVersionURL());
    settle();
    EXPECT_EQ(module->remoteVersion(), "../../admin?x=1");
    module->loadLocalizationZipFileFromURL(module->localizationFileDownloadURL());
    settle();
    EXPECT_EQ(targets().back(), "/localizations/ios/fennowlark/2.1/..%2F..%2Fadmin%3Fx%3D1.zip");

    // An answer that is no text is a failed version request.
    seen.clear();
    server.clearRequests();
    // The bytes ff and fe occur in no UTF-8 text.
    serverVersion = "12\xff\xfe";
    module->loadLocalizationFileVersionFromURL(module->localizationVersionURL());
    settle();
    EXPECT_EQ(seen.back(), KVLocalizationDidFailDownloadingLocalizationVersionNotification);
    EXPECT_EQ(server.requestCount(), 1u);
}

// The answer has no end, so a module that waited for its download would never be destroyed.
TEST_F(Localization, AModuleGoingAwayCancelsItsDownloadInsteadOfWaitingForIt) {
    server.server().Get("/endless.zip", [](const httplib::Request&, httplib::Response& res) {
        // Sends one byte every 20 ms and never says it is done; the answer ends only when a write
        // fails because the client has gone.
        res.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return sink.write("z", 1);
        });
    });
    module->loadLocalizationZipFileFromURL(server.baseUrl() + "/endless.zip");
    // Waits up to 5 seconds until the request has arrived. Without that the module could go before
    // its download began, and the time measured would prove nothing.
    for (int i = 0; i < 500 && server.requestCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.requestCount(), 1u);
    const auto start = std::chrono::steady_clock::now();
    observers.clear();
    // The last reference the test holds, so the destructor runs here. TearDown resets it again,
    // which does nothing to an empty pointer.
    module.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_LT(KVLocalizationModule::kArchiveTotalTimeoutSeconds, 3600);  // and never runs unbounded
}

namespace {
// Fetches the cell anew from the screen at each call, so it shows the present state and not what
// an earlier cell held. A missing detail label reads as an empty text.
std::string text(KVLocalizationViewController& screen, int section, int row, bool detail = false) {
    auto cell = screen.tableViewCellForRowAtIndexPath(*screen.tableView(), ui::IndexPath::forRow(row, section));
    if (detail) return cell->detailTextLabel() ? cell->detailTextLabel()->text() : "";
    return cell->textLabel().text();
}
}  // namespace

// A link supplies the version and the archive's address but no version address, hence the
// std::nullopt.
TEST_F(Localization, VersionScreenOpenedByALinkInstallsByHand) {
    const std::string zipUrl = server.baseUrl() + "/localizations/ios/fennowlark/2.1/12.zip";
    auto nav = module->localizationViewControllerForFileVersionVersionDownloadURLDownloadURL("12", std::nullopt, zipUrl);
    auto* screen = dynamic_cast<KVLocalizationViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    screen->view();
    screen->viewDidAppear(false);
    settle();
    EXPECT_EQ(server.requestCount(), 0u);  // the version is known: no request
    EXPECT_EQ(screen->navigationItem().title(), "Localization");
    auto& tv = *screen->tableView();
    // The second section offers the download; it is there because an archive address is known and
    // the local version differs from the server's.
    EXPECT_EQ(screen->numberOfSectionsInTableView(tv), 2);
    EXPECT_EQ(text(*screen, 0, 0), "On Server");
    EXPECT_EQ(text(*screen, 0, 0, true), "12");
    EXPECT_EQ(text(*screen, 0, 1, true), "Unkown");
    EXPECT_EQ(text(*screen, 1, 0), "Download version 12");

    // The loading state is set during the tap itself, so the lines up to settle() can see it
    // before the answer is handled.
    screen->tableViewDidSelectRowAtIndexPath(tv, ui::IndexPath::forRow(0, 1));
    EXPECT_TRUE(screen->loadingFile());
    EXPECT_FALSE(screen->doneButton()->isEnabled());
    EXPECT_EQ(text(*screen, 1, 0), "Loading...");
    screen->tableViewDidSelectRowAtIndexPath(tv, ui::IndexPath::forRow(0, 1));  // ignored while loading
    settle();
    // One request for two taps shows that the second started nothing.
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(screen->restartApp());
    EXPECT_EQ(screen->localVersion(), "12");
    EXPECT_EQ(screen->doneButton()->title(), "Quit");
    EXPECT_TRUE(screen->doneButton()->isEnabled());
    EXPECT_EQ(screen->tableViewTitleForFooterInSection(tv, 0), "Restart the app to see the localization changes.");
    EXPECT_EQ(screen->numberOfSectionsInTableView(tv), 1);  // now the same version
    int status = -1;
    // Takes the place of really ending the process. The handler is static, so it is removed right
    // after the press; a status still at -1 would mean it was not called.
    KVLocalizationViewController::setQuitHandler([&](int s) { status = s; });
    screen->doneButtonPressed();
    KVLocalizationViewController::setQuitHandler({});
    EXPECT_EQ(status, 1);
}

// Opened without a version, the screen asks for it when it appears, and the section with the
// download is missing until an answer gives the archive's address.
TEST_F(Localization, VersionScreenAsksTheServerAndRetriesAfterAFailure) {
    versionStatus = 503;
    auto nav = module->localizationViewController();
    auto* screen = dynamic_cast<KVLocalizationViewController*>(nav->topViewController());
    ASSERT_NE(screen, nullptr);
    screen->view();
    EXPECT_EQ(screen->numberOfSectionsInTableView(*screen->tableView()), 1);  // no archive address yet
    screen->viewDidAppear(false);
    // Read before settle(), while the request is still out.
    EXPECT_EQ(text(*screen, 0, 0, true), "Loading...");
    settle();
    EXPECT_EQ(server.requestCount(), 1u);
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    auto alert = alerts.back();
    EXPECT_EQ(alert->title(), "Error contacting localization server");
    // Has to change before the button is pressed, since the press sends the second request.
    versionStatus = 200;
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex() + 1, false);  // "Retry"
    settle();
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(text(*screen, 0, 0, true), "12");
    EXPECT_EQ(text(*screen, 1, 0), "Download version 12");
}

// A link is taken only with the right scheme, the host "localization" and a download address on
// the asset server. The last refusals each break one of these: no address, another host, another
// scheme, and an empty scheme to compare with.
TEST_F(Localization, OnlyLocalizationLinksWithAnArchiveAreHandled) {
    const std::string scheme = "com.fennowlark.app";
    auto open = [&](const std::string& url) { return KVLocalizationModule::handleOpenURLWithScheme(url, scheme); };
    // The configured asset server (the tests' configuration keeps it on this machine).
    const auto assets = platform::url::parse(KVLocalizationModule::create()->assetServerBaseUrl());
    ASSERT_TRUE(assets);
    // Kept without the port so that the refused addresses can be built on it: a longer host name
    // that merely begins the same, and the same host with port 8080.
    const std::string host = assets->scheme + "://" + assets->host;
    // A negative port means the address named none.
    const std::string base = host + (assets->port < 0 ? "" : ":" + std::to_string(assets->port));
    EXPECT_TRUE(open(scheme + "://localization?version=12&download-url=" + urlEncodedString(base + "/12.zip")));
    // A link can come from anywhere: the archive must be on the configured asset server.
    for (const std::string& elsewhere : {std::string("http://evil.example/12.zip"), host + ".evil.example/12.zip",
                                         host + ":8080/12.zip", std::string("file:///etc/passwd")})
        EXPECT_FALSE(open(scheme + "://localization?version=12&download-url=" + urlEncodedString(elsewhere))) << elsewhere;
    // Parameters may come in either order. "a%20b" is decoded to "a b", while the unfinished
    // escape in "1%2" is kept as it stands.
    const auto link = KVLocalizationModule::parseLink(scheme + "://localization?download-url=a%20b&version=1%2", scheme);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->downloadURL, "a b");
    EXPECT_EQ(link->version, "1%2");
    EXPECT_FALSE(open(scheme + "://localization?version=12"));
    EXPECT_FALSE(open(scheme + "://settings?version=12&download-url=x"));
    EXPECT_FALSE(open("other://localization?version=12&download-url=x"));
    EXPECT_FALSE(KVLocalizationModule::handleOpenURLWithScheme(scheme + "://localization?download-url=x", ""));
}

// The value must survive both steps, encoding and the splitting of the link into parameters.
TEST_F(Localization, ALinkValueEncodedWithTheReservedCharactersComesBackWhole) {
    // Each of these would end a value or the address early if it stayed as it is.
    const std::string value = "http://a.example/x;y?z=1&w=$+{}<>,@ é";
    const std::string encoded = urlEncodedString(value);
    EXPECT_EQ(encoded.find_first_of(";/?:@&=$+{}<>, "), std::string::npos) << encoded;
    EXPECT_EQ(urlDecodedString(encoded), value);
    const std::string scheme = "com.fennowlark.app";
    // Another parameter follows on purpose. Were the value's own "&" left bare, the address would
    // be cut after "z=1" and "w" read as a parameter.
    const auto link = KVLocalizationModule::parseLink(scheme + "://localization?download-url=" + encoded + "&version=3",
                                                      scheme);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->downloadURL, value);
    EXPECT_EQ(link->version, "3");
}

TEST_F(Localization, DeletingTheBundleBringsBackTheApplicationsOwnTexts) {
    installVersion("12");
    fs::create_directories(fs::path(bundle) / "en.lproj");
    std::ofstream(fs::path(bundle) / "en.lproj" / "Localizable.strings") << "\"Distance\" = \"Distance (new)\";\n";
    auto texts = KVLocalization::sharedLocalization();
    // Makes sure the bundle was really in use; without it the checks for its absence could pass
    // with nothing ever installed.
    ASSERT_EQ(texts->versionStringOfLocalizationBundle(), "12");

    EXPECT_EQ(module->deleteLocalizationBundle(), std::nullopt);
    EXPECT_FALSE(fs::exists(bundle));
    EXPECT_FALSE(module->localizationBundlePathExists());
    // The module itself tells the shared lookup that the bundle has gone; the test does not set
    // the flag.
    EXPECT_FALSE(texts->bundleExists());
    EXPECT_EQ(texts->versionStringOfLocalizationBundle(), std::nullopt);
    // Asks only that the downloaded text is no longer used, since the text that replaces it
    // depends on the application's own bundle.
    EXPECT_NE(texts->localizedStringWithKeyComment("Distance", ""), "Distance (new)");
}
