#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "TileFixtures.h"
#include "framework/elevation/KVElevationTileManager.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "support/CannotRunHere.h"
#include "support/SmallDisk.h"
#include "support/StandInTileRelay.h"

using namespace std::chrono_literals;

using tiles::Relay;

namespace {

constexpr double kLat = 48.2105, kLon = 16.3725;  // tile 491, 1446
constexpr std::int64_t kStartMs = 1'600'000'000'000;

class ElevationDownloads : public testing::Test {
protected:
    void SetUp() override {
        platform::Paths::setDataDir(dir.path.string());  // the downloads' temporary files
        fresh("elevationTileCache.sqlite3");
    }
    // A new clock and an empty cache.
    void fresh(const std::string& cacheFile) { freshAt(dir.file(cacheFile)); }
    void freshAt(const std::string& cachePath) {
        manager.reset();
        platform::MainLoop::main().reset(kStartMs);
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        manager = KVElevationTileManager::create(cachePath);
        manager->setRelayBaseUrl(relay.server.baseUrl() + "/");
        manager->setRequestAuthenticator([](platform::HttpRequest& r) {
            r.setHeader("X-App-Key", "test.app");
            r.setHeader("X-Auth-Token", "token");
        });
        set = manager->srtm3();
    }
    void TearDown() override {
        relay.release();
        manager.reset();
        platform::MainLoop::main().reset();
        platform::Paths::setDataDir({});
    }
    bool available(int x, int y) { return manager->isTileXTileYAvailableInTileSet(x, y, *set); }
    void ensureAndWait() {
        manager->ensureTilesAreAvailableForLatitudeAndLongitude(kLat, kLon);
        manager->waitUntilDownloadsFinished();
    }

    Relay relay;
    tiles::TempDir dir;
    std::shared_ptr<KVElevationTileManager> manager;
    std::shared_ptr<KVElevationTileSet> set;
};

}  // namespace

TEST_F(ElevationDownloads, FetchesTheTileUnderThePositionFirstThenItsNeighbours) {
    relay.set(491, 1446, {200, tiles::constant(187)});
    relay.set(492, 1446, {200, tiles::constant(190)});
    ensureAndWait();

    const auto paths = relay.paths();
    ASSERT_EQ(paths.size(), 9u);
    EXPECT_EQ(paths[0], "/srtm3/491/1446");
    const std::vector<std::string> neighbours = {"/srtm3/492/1446", "/srtm3/491/1447", "/srtm3/490/1446",
                                                 "/srtm3/491/1445", "/srtm3/492/1447", "/srtm3/492/1445",
                                                 "/srtm3/490/1445", "/srtm3/490/1447"};
    EXPECT_EQ(std::vector<std::string>(paths.begin() + 1, paths.end()), neighbours);
    for (const auto& r : relay.server.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.header("X-App-Key"), "test.app");
        EXPECT_EQ(r.header("X-Auth-Token"), "token");
    }
    EXPECT_NEAR(manager->elevationForLatitudeAndLongitudeTileSetToUse(kLat, kLon, *set), 187, 1e-3);
    // The 404 tiles are kept as placeholders: available, without data, never fetched again.
    EXPECT_TRUE(available(490, 1445));
    EXPECT_EQ(manager->elevationFromDBForTile(KVElevationTile(set, 490, 1445)), -32768);
    ensureAndWait();
    EXPECT_EQ(relay.server.requestCount(), 9u);
    EXPECT_EQ(manager->disabledUntilMs(), 0);
}

TEST_F(ElevationDownloads, ATileQueuedOrDownloadingIsNotQueuedAgain) {
    relay.set(491, 1446, {200, tiles::constant(5), true});
    manager->ensureTilesAreAvailableForLatitudeAndLongitude(kLat, kLon);
    manager->ensureTilesAreAvailableForLatitudeAndLongitude(kLat, kLon);
    manager->ensureTilesAreAvailableForLatitudeAndLongitude(kLat + 0.001, kLon);  // same tiles
    EXPECT_EQ(manager->pendingDownloadCount(), 9u);
    relay.release();
    manager->waitUntilDownloadsFinished();
    EXPECT_EQ(relay.server.requestCount(), 9u);
    EXPECT_EQ(manager->pendingDownloadCount(), 0u);
}

// After a failure nothing new is queued for 180 s; the tiles queued already still go.
TEST_F(ElevationDownloads, AFailedDownloadSuspendsDownloadsFor180Seconds) {
    struct Case { const char* name; Relay::Answer centre; };
    const Case cases[] = {
        {"server error", {500, "oops"}},
        {"short body", {200, std::string(3199, '\x01')}},
        {"long body", {200, std::string(3201, '\x01')}},
        {"empty body", {200, ""}},
        {"forbidden", {403, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(std::string(c.name) + ".sqlite3");
        relay.server.clearRequests();
        relay.set(491, 1446, c.centre);
        relay.set(492, 1446, {200, tiles::constant(77)});
        testing::internal::CaptureStderr();
        ensureAndWait();
        // The failure is logged without the tile's address: it would tell where the rider is.
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("491"), std::string::npos) << log;
        EXPECT_EQ(log.find("1446"), std::string::npos) << log;
        // The centre first; the eight neighbours queued with it went all the same.
        const auto paths = relay.paths();
        ASSERT_EQ(paths.size(), 9u);
        EXPECT_EQ(paths[0], "/srtm3/491/1446");
        EXPECT_FALSE(available(491, 1446));
        EXPECT_TRUE(available(490, 1445)) << "a placeholder";
        EXPECT_EQ(manager->elevationFromDBForTile(KVElevationTile(set, 492, 1446)), 77) << "stored after the failure";
        EXPECT_EQ(manager->disabledUntilMs(), kStartMs + 180'000);

        platform::MainLoop::main().advance(179.9);
        ensureAndWait();
        EXPECT_EQ(relay.server.requestCount(), 9u);  // still suspended

        relay.set(491, 1446, {200, tiles::constant(42)});
        platform::MainLoop::main().advance(0.1);
        ensureAndWait();
        EXPECT_EQ(relay.server.requestCount(), 10u);  // the first lookup after 180 s lifts it: the centre alone is missing
        EXPECT_EQ(manager->disabledUntilMs(), 0);
        EXPECT_NEAR(manager->elevationForLatitudeAndLongitudeTileSetToUse(kLat, kLon, *set), 42, 1e-3);
        // The temporary files of the downloads are gone.
        for (const auto& e : std::filesystem::directory_iterator(platform::Paths::temp()))
            EXPECT_NE(e.path().filename().string().rfind("tile", 0), 0u) << e.path();
    }
}

TEST_F(ElevationDownloads, AnUnreachableRelayAlsoSuspends) {
    relay.server.stop();  // nothing listens on the port any more
    ensureAndWait();
    EXPECT_GT(manager->disabledUntilMs(), 0);
    EXPECT_FALSE(available(491, 1446));
}

TEST_F(ElevationDownloads, AStalledRelayTimesOutAndSuspends) {
    relay.set(491, 1446, {200, tiles::constant(5), true});  // sends nothing until released
    manager->setDownloadTimeouts(2, 1);
    auto start = std::chrono::steady_clock::now();
    ensureAndWait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_EQ(relay.server.requestCount(), 9u);  // the neighbours queued with it still went
    EXPECT_EQ(manager->disabledUntilMs(), kStartMs + 180'000);
    EXPECT_FALSE(available(491, 1446));
}

TEST_F(ElevationDownloads, CancelledDownloadsDoNotRunAndLeaveNoTrace) {
    relay.set(491, 1446, {200, tiles::constant(5), true});
    manager->ensureTilesAreAvailableForLatitudeAndLongitude(kLat, kLon);
    for (int i = 0; i < 500 && relay.server.requestCount() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(relay.server.requestCount(), 1u);  // the centre is in flight, eight wait
    manager->cancelAllDownloads();
    manager->waitUntilDownloadsFinished();
    relay.release();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(relay.server.requestCount(), 1u);  // the queued eight never ran
    EXPECT_FALSE(available(491, 1446));           // the aborted one stored nothing
    EXPECT_EQ(manager->disabledUntilMs(), 0);      // a cancel is no failure
}

TEST_F(ElevationDownloads, AManagerReleasedDuringADownloadEndsWithIt) {
    relay.set(491, 1446, {200, tiles::constant(5), true});
    manager->ensureTilesAreAvailableForLatitudeAndLongitude(kLat, kLon);
    for (int i = 0; i < 500 && relay.server.requestCount() == 0; ++i) std::this_thread::sleep_for(10ms);
    std::weak_ptr<KVElevationTileManager> weak = manager;
    manager.reset();  // the running download now holds the last reference
    relay.release();
    // Ended means its cache file is closed (it would stay open if the end waited on itself).
    const std::string cacheFile = dir.file("elevationTileCache.sqlite3");
    auto cacheOpen = [&] {
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(fd.path(), ec) == cacheFile) return true;
        }
        return false;
    };
    for (int i = 0; i < 500 && (!weak.expired() || cacheOpen()); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(cacheOpen());
}

TEST_F(ElevationDownloads, NothingIsQueuedWhileTheInternetIsUnreachable) {
    bool reachable = false;
    manager->setReachability([&] { return reachable; });
    manager->ensureTilesAreAvailableForLatitudeAndLongitude(kLat, kLon);
    EXPECT_EQ(manager->pendingDownloadCount(), 0u);
    reachable = true;
    ensureAndWait();
    EXPECT_EQ(relay.server.requestCount(), 9u);
}

// A cache a full disk kept from being made (no room for its table, no inode for its folder) is
// tried again at a lookup once kReopenSeconds have passed, without a word while it still fails:
// with room, tiles are downloaded and kept again, as after a start with room.
TEST_F(ElevationDownloads, ACacheAFullDiskKeptFromBeingMadeIsOpenedOnceThereIsRoom) {
    const struct {
        const char* what;
        const char* options;
        bool byFiles;
    } cases[] = {
        {"no room for its table", "size=64k", false},
        {"no inode for its folder", "nr_inodes=32", true},
    };
    relay.set(491, 1446, {200, tiles::constant(187)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::SmallDisk disk(c.options);
        if (!disk.mounted()) CANNOT_RUN_HERE() << "no small file system can be mounted here: " << disk.why();
        if (c.byFiles) disk.fillWithFiles();
        else disk.fillWithData();
        relay.server.clearRequests();
        testing::internal::CaptureStderr();
        freshAt(disk.file("Caches/elevationTileCache.sqlite3"));
        EXPECT_FALSE(manager->hasDatabase());
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");  // told at the start

        testing::internal::CaptureStderr();
        platform::MainLoop::main().advance(KVElevationTileManager::kReopenSeconds);
        ensureAndWait();
        EXPECT_FALSE(manager->hasDatabase());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // not again
        EXPECT_EQ(relay.server.requestCount(), 0u);

        disk.makeRoom();
        platform::MainLoop::main().advance(KVElevationTileManager::kReopenSeconds - 1);
        ensureAndWait();
        EXPECT_EQ(relay.server.requestCount(), 0u);  // not tried at every lookup
        platform::MainLoop::main().advance(1);
        ensureAndWait();
        EXPECT_TRUE(manager->hasDatabase());
        EXPECT_EQ(relay.server.requestCount(), 9u);
        EXPECT_NEAR(manager->elevationForLatitudeAndLongitudeTileSetToUse(kLat, kLon, *set), 187, 1e-3);
        manager.reset();
        auto again = KVElevationTileManager::create(disk.file("Caches/elevationTileCache.sqlite3"));
        EXPECT_TRUE(again->isTileXTileYAvailableInTileSet(491, 1446, *again->srtm3()));
    }
}
