/*
 * Checks that a key-value store writes its settings to a file that a second store can read, and
 * that a change from outside updates values, file and observers together.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/KeyValueStore.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

using namespace platform;

TEST(KeyValueStore, KeepsValuesInItsFileAndAnnouncesExternalChanges) {
    MainLoop::main().reset();
    TempDir dir;
    std::string path = dir / "kv.json";
    {
        KeyValueStore kv(path);
        kv.setObject("fn.wlk.countdownDuration", 20);
        kv.setObject("common.isMetric", false);
    }
    KeyValueStore kv(path);
    EXPECT_EQ(kv.objectForKey("fn.wlk.countdownDuration"), Value(20));

    Value seen;
    auto token = NotificationCenter::defaultCenter().addObserver(
        KeyValueStore::didChangeExternallyNotification, &kv, [&](const Notification& n) { seen = n.userInfo; });
    // A null value stands for a key deleted elsewhere. It is still listed among the changed keys,
    // but a store opened afterwards finds only the one remaining entry.
    kv.applyExternalChange({{"common.isMetric", true}, {"fn.wlk.countdownDuration", Value()}});
    EXPECT_EQ(seen["reason"], Value(0));
    EXPECT_EQ(seen["changedKeys"], Value(Array{"common.isMetric", "fn.wlk.countdownDuration"}));
    EXPECT_EQ(kv.objectForKey("common.isMetric"), Value(true));
    EXPECT_TRUE(kv.objectForKey("fn.wlk.countdownDuration").isNull());
    EXPECT_EQ(KeyValueStore(path).dictionaryRepresentation().size(), 1u);
}
