/*
 * Drives a tile loader against a local tile server and checks what it answers, what it writes to
 * its disk cache and how often it asks the server. A request passes a source, a key, a prepare
 * step and an answer callback: the prepare step runs on another thread and decides whether the
 * data is a usable tile, and the answer comes while the main loop runs. The server's request count
 * tells a fetch from an answer out of the cache or out of the memory of failures. The main loop
 * has to be set up before the loader is made and outlives it.
 */
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/net/TileLoader.h"
#include "support/CannotRunHere.h"
#include "support/SmallDisk.h"
#include "support/TempFolder.h"
#include "support/map/TileServer.h"

// Named, not anonymous: the fixture derives the tests, which live outside it.
namespace tile_loader_test {

using platform::TileKey;
using platform::TileLoader;
using platform::TileLoadResult;
using platform::TileLoadStatus;
using testsupport::TileReply;
using testsupport::TileRequest;
using testsupport::TileServer;

class TileLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops what an earlier test may have left in the shared main loop, then makes this thread
        // the main one, which the loader's answers come back to.
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        made.emplace("fennowlark-tiles");
        folder = (made->path() / "tiles").string();  // made by the loader
        TileLoader::Options options;
        options.cacheFolder = folder;
        loader = std::make_unique<TileLoader>(options);
    }
    void TearDown() override {
        // The loader goes before the folder it writes to and before the loop it answers through.
        loader.reset();
        made.reset();
        platform::MainLoop::main().reset();
    }

    // Loads one tile and waits for its answer; the prepare step notes its thread.
    TileLoadResult load(const platform::TileSource& source, TileKey key) {
        std::optional<TileLoadResult> answer;
        loader->load(
            source, key,
            [this](const platform::TileData& tile) -> std::any {
                // Noted on the loader's thread and read by the test only after the answer has
                // come.
                prepareThread = std::this_thread::get_id();
                // An empty path means that the tile is in memory; otherwise the data is in a file,
                // which may turn out to be unreadable.
                auto bytes = tile.path.empty() ? std::optional<std::string>(tile.bytes) : platform::files::read(tile.path);
                // Searching backwards from position 0 tests only the beginning of the data. An
                // empty result tells the loader that this is no tile, which is how an HTML page or
                // a damaged cache file is turned down.
                return bytes && bytes->rfind("\x89PNG", 0) == 0 ? std::any(*bytes) : std::any();
            },
            [&](const TileLoadResult& r) { answer = r; });
        // EXPECT and not ASSERT, because gtest's ASSERT can only be used in functions that return
        // nothing.
        EXPECT_TRUE(platform::MainLoop::main().runUntil([&] { return answer.has_value(); }, 10));
        return answer.value_or(TileLoadResult{});
    }

    TileServer server;
    std::optional<testsupport::TempFolder> made;
    std::string folder;
    std::unique_ptr<TileLoader> loader;
    std::thread::id prepareThread;
};

}  // namespace tile_loader_test

using namespace tile_loader_test;

TEST_F(TileLoaderTest, FetchesOnceAndThenAnswersFromTheDiskCache) {
    const auto source = server.source("standard");
    const TileLoadResult first = load(source, {12, 2200, 1420});
    ASSERT_EQ(first.status, TileLoadStatus::Loaded) << first.error;
    EXPECT_EQ(std::any_cast<std::string>(first.prepared), TileServer::tilePng({"standard", 12, 2200, 1420, {}}));
    EXPECT_NE(prepareThread, std::this_thread::get_id()) << "the file is prepared off the main thread";
    EXPECT_EQ(first.path, loader->cachePathFor(source, {12, 2200, 1420}));
    EXPECT_TRUE(platform::files::exists(first.path));
    // ASSERT, because the next lines index the first request and there must be one.
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].z, 12);
    EXPECT_EQ(server.requests()[0].x, 2200);
    EXPECT_EQ(server.requests()[0].y, 1420);

    EXPECT_EQ(load(source, {12, 2200, 1420}).status, TileLoadStatus::Loaded);
    EXPECT_EQ(server.requestCount(), 1u) << "the second answer comes from the cache";
    EXPECT_EQ(loader->pendingCount(), 0u);
}

TEST_F(TileLoaderTest, MissingAndBrokenAnswersAreNotCachedAndNotAskedAgainAtOnce) {
    server.setResponder([](const TileRequest& r) {
        if (r.x == 1) return TileReply::answer(404);
        if (r.x == 2) return TileReply::answer(500);
        if (r.x == 3) return TileReply::answer(200, "<html>sorry</html>");
        return TileReply::tile(r);
    });
    const auto source = server.source("standard");
    struct Case {
        int x;
        TileLoadStatus status;
    };
    // The column picks the server's answer, so each case has a tile of its own and no failure
    // remembered from the case before.
    for (const Case c : {Case{1, TileLoadStatus::Missing}, Case{2, TileLoadStatus::Failed}, Case{3, TileLoadStatus::Failed}}) {
        SCOPED_TRACE(c.x);
        const std::size_t before = server.requestCount();
        EXPECT_EQ(load(source, {3, c.x, 0}).status, c.status);
        EXPECT_FALSE(platform::files::exists(loader->cachePathFor(source, {3, c.x, 0})));
        EXPECT_EQ(load(source, {3, c.x, 0}).status, c.status);
        // Both loads together cost one request, though nothing was written to disk: the failure
        // itself is remembered, with its status.
        EXPECT_EQ(server.requestCount(), before + 1) << "answered from memory the second time";
    }
    // Once the server has them and the failures are forgotten, they load.
    server.setResponder(nullptr);
    // Without this the tile in column 1 would still be answered as missing from memory, although
    // the server now has it.
    loader->forgetFailures();
    EXPECT_EQ(load(source, {3, 1, 0}).status, TileLoadStatus::Loaded);
}

TEST_F(TileLoaderTest, ADamagedCachedTileIsFetchedAgainAndAStaleOneStandsInForAFailedFetch) {
    const auto source = server.source("standard");
    const std::string path = loader->cachePathFor(source, {5, 10, 11});
    // The loader has stored nothing yet, so the folders above the tile have to be made by the
    // test.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The text lacks the PNG signature, so the prepare step refuses it and the loader goes on to
    // the server, then replaces the file.
    std::ofstream(path) << "torn";
    EXPECT_EQ(load(source, {5, 10, 11}).status, TileLoadStatus::Loaded);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(*platform::files::read(path), TileServer::tilePng({"standard", 5, 10, 11, {}}));

    // Written eight days ago, the tile is old: asked for again, and kept when the server fails.
    const auto eightDaysAgo = static_cast<time_t>(platform::MainLoop::main().now() - 8 * 24 * 3600.0);
    // Sets both the access and the modification time, so the file looks old without any waiting.
    const utimbuf times{eightDaysAgo, eightDaysAgo};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    server.setResponder([](const TileRequest&) { return TileReply::answer(503); });
    const TileLoadResult stale = load(source, {5, 10, 11});
    // The second request shows that the old tile was not simply served from the cache: the server
    // was asked, failed, and the old copy stepped in.
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(stale.status, TileLoadStatus::Loaded);
}

TEST_F(TileLoaderTest, CancelledRequestsNeverAnswer) {
    server.setResponder([](const TileRequest& r) {
        TileReply reply = TileReply::tile(r);
        reply.delaySeconds = 0.3;
        return reply;
    });
    const auto source = server.source("standard");
    // Only its address matters: it marks the requests that cancelAll() is to drop.
    int owner = 0;
    int answers = 0;
    for (int x = 0; x < 4; ++x) loader->load(source, {2, x, 0}, nullptr, [&](const TileLoadResult&) { ++answers; }, &owner);
    EXPECT_EQ(loader->pendingCount(), 4u);
    loader->cancelAll(&owner);
    EXPECT_EQ(loader->pendingCount(), 0u);
    bool other = false;
    // A request without that owner, made after the cancellation, shows that the loader still
    // works.
    loader->load(source, {2, 3, 3}, nullptr, [&](const TileLoadResult&) { other = true; });
    ASSERT_TRUE(platform::MainLoop::main().runUntil([&] { return other; }, 10));
    // Runs the loop for longer than the 0.3 seconds a reply is held back, so an answer to a
    // cancelled request would have been counted by now.
    platform::MainLoop::main().runUntil([] { return false; }, 0.4);
    EXPECT_EQ(answers, 0);
}

TEST_F(TileLoaderTest, RefusesWhatIsNoTile) {
    platform::TileSource bad = server.source("standard");
    bad.urlTemplate = "file:///etc/{z}/{x}/{y}";
    EXPECT_EQ(load(bad, {1, 0, 0}).status, TileLoadStatus::Failed);
    // Zoom 1 has columns 0 and 1 only. The key is turned down before any request is sent, as the
    // count of 0 below confirms.
    EXPECT_EQ(load(server.source("standard"), {1, 2, 0}).status, TileLoadStatus::Failed) << "no column 2 at zoom 1";
    EXPECT_EQ(server.requestCount(), 0u);
}

// A cache on a disk without room keeps nothing, and the tile the server sent is answered all the
// same, from memory: a map shows it. Nothing of the failed write stays behind, and the next
// request asks the server again rather than taking the tile for a failure.
TEST_F(TileLoaderTest, ATileTheCacheCannotKeepIsAnsweredFromMemory) {
    struct Case {
        const char* what;
        bool noInodeLeft;  // else the file is made and its data does not fit
    };
    for (const Case c : {Case{"no block left", false}, Case{"no block nor inode left", true}}) {
        SCOPED_TRACE(c.what);
        testsupport::SmallDisk disk("size=256k,nr_inodes=64");
        if (!disk.mounted()) {
            testsupport::caseCannotRunHere("no small file system can be mounted here: " + disk.why());
            continue;
        }
        // A new loader for each case, with its cache on the small disk and no memory of the case
        // before.
        TileLoader::Options options;
        options.cacheFolder = disk.file("MapTiles");
        loader = std::make_unique<TileLoader>(options);
        // Filled only after the loader is made, so that what fails is the writing of the tile.
        disk.fillWithData();
        if (c.noInodeLeft) disk.fillWithFiles();
        const auto source = server.source("standard");
        const std::size_t before = server.requestCount();

        const TileLoadResult first = load(source, {7, 60, 40});
        ASSERT_EQ(first.status, TileLoadStatus::Loaded) << first.error;
        EXPECT_EQ(std::any_cast<std::string>(first.prepared), TileServer::tilePng({"standard", 7, 60, 40, {}}));
        // An empty path says that there is no cached file, so the prepare step worked on the
        // bytes.
        EXPECT_TRUE(first.path.empty());
        const std::string cached = loader->cachePathFor(source, {7, 60, 40});
        EXPECT_FALSE(std::filesystem::exists(cached));
        EXPECT_FALSE(std::filesystem::exists(cached + ".part"));

        EXPECT_EQ(load(source, {7, 60, 40}).status, TileLoadStatus::Loaded);
        EXPECT_EQ(server.requestCount(), before + 2) << "asked the server again, not remembered as failed";
        // The disk belongs to this turn of the loop and goes at its end, so the loader that uses
        // it has to go first.
        loader.reset();
    }
}
