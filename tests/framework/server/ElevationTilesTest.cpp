// The elevation tiles follow the reachability module and are signed like web-service requests.
#include <gtest/gtest.h>

#include "framework/core/KVFramework.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/elevation/KVElevationTileManager.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/server/KVServerModule.h"
#include "platform/Crypto.h"
#include "platform/MainLoop.h"
#include "platform/reachability/NetworkReachability.h"
#include "support/StandInServer.h"
#include "support/framework/FakeFrameworkDelegate.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

// Checks that elevation tiles are requested only while the internet is reachable, and that each
// tile request carries a valid signature. A scripted reachability watcher starts offline, and the
// framework is built with the reachability, server and elevation modules around it. The same
// position is asked for twice, before and after the watcher goes online, and a local relay records
// what arrives.
class ElevationTilesAndReachability : public testsupport::FrameworkTest {};

TEST_F(ElevationTilesAndReachability, DownloadsWaitForTheInternetAndAreSigned) {
    testsupport::StandInServer relay;
    // A 404 is enough, as the test looks at the requests and not at tiles. The pattern allows
    // negative numbers.
    relay.server().Get(R"(/srtm3/(-?\d+)/(-?\d+))", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    ASSERT_NE(relay.start(), 0);
    auto watcher = std::make_shared<platform::ScriptedReachability>(platform::ReachabilityStatus::NotReachable);
    // Has to be in place before the framework is initialized below, so that the modules get this
    // watcher.
    platform::NetworkReachability::setFactory([watcher] { return watcher; });
    auto settings = std::make_shared<testsupport::FakeFrameworkSettings>();
    settings->setElevationTileServerBaseUrl(relay.baseUrl());
    KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
        std::make_shared<testsupport::FakeFrameworkDelegate>(), settings, nullptr,
        {KVFInternetReachabilityModule::moduleClass(), KVServerModule::moduleClass(), KVElevationModule::moduleClass()});
    auto tiles = KVElevationModule::sharedKVElevationModule()->tileManager();

    tiles->ensureTilesAreAvailableForLatitudeAndLongitude(48.2105, 16.3725);
    EXPECT_EQ(tiles->pendingDownloadCount(), 0u);

    watcher->setStatus(platform::ReachabilityStatus::ViaWiFi);
    // Lets the main loop deliver the status change before the second call.
    platform::MainLoop::main().runUntilIdle();
    tiles->ensureTilesAreAvailableForLatitudeAndLongitude(48.2105, 16.3725);
    tiles->waitUntilDownloadsFinished();
    const auto sent = relay.requests();
    ASSERT_EQ(sent.size(), 9u);  // the tile under the position and its eight neighbours
    for (const auto& r : sent) {
        const std::string key = r.header("X-App-Key"), date = r.header("X-Date");
        ASSERT_FALSE(key.empty());
        // The secret stands between key and date, with "--" around every part. Both headers are
        // needed to compute the same hash again.
        EXPECT_EQ(r.header("X-Auth-Token"), platform::crypto::sha1Hex("--" + key + "--test-secret--" + date + "--"));
    }
}

}  // namespace
