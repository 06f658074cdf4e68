// The keyed list, the route record with its storage and map address, and place names.
#include <gtest/gtest.h>

#include "framework/core/KVFramework.h"
#include "framework/core/KVStorageAdapter.h"
#include "framework/records/KVFKeyedMutableArray.h"
#include "framework/records/KVFRoute.h"
#include "framework/records/KVFServerGeolocationName.h"
#include "framework/common/KVHelper.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

using Item = std::string;
// Comparisons in the keyed-list test are between shared pointers, so a, b and c stay different
// elements because each is its own object, not because their texts differ.
auto item(const char* s) { return std::make_shared<Item>(s); }

// Stands in for the storage and writes down each call as a word, so a test can compare the whole
// sequence at once. Saving also hands out row ids, which lets the test tell a stored route from
// one that was never saved.
class RecordingStorage : public KVStorageAdapter {
public:
    void saveNewRoute(const KVRouteRef& route) override {
        calls.push_back("save");
        // Ids run upwards from 1. That leaves 0 as the id of a route that was not saved, which is
        // what the temporary entity is expected to have.
        route->setRouteId(++nextId);
    }
    void updateRoute(const KVRouteRef&) override { calls.push_back("update"); }
    void deleteRoute(const KVRouteRef&) override { calls.push_back("delete"); }
    void updateRouteGPSTrace(const KVRouteRef& route) override {
        // The state of the trace is judged during the call, because the same route object goes on
        // to be changed. Checked afterwards, both trace calls of the entity test would look empty.
        calls.push_back(route->binaryGPSTraceData().empty() ? "trace:empty" : "trace");
    }
    std::vector<std::string> calls;
    int nextId = 0;
};

}  // namespace

TEST(KeyedList, KeysReplaceTheirObjectButPlainInsertsKeepBoth) {
    KVFKeyedMutableArray<Item> list;
    auto a = item("a"), b = item("b"), c = item("c");
    list.setObjectForKey(a, "k");
    list.addObject(a);  // the same object twice in the list
    // At this point the list is a, a. Setting b under the same key takes out both entries of a, so
    // one element is left and not two.
    list.setObjectForKey(b, "k");
    ASSERT_EQ(list.count(), 1u);  // every element equal to the replaced object left
    EXPECT_EQ(list.objectForKey("k"), b);
    list.insertObjectAtIndexForKey(c, 0, "j");
    // The list goes from b to c, b and then to a, c, b. The key "j" moves on to a, while c stays
    // in the list without a key.
    list.insertObjectAtIndexForKey(a, 0, "j");
    EXPECT_EQ(list.count(), 3u);  // insert keeps what the key named before
    EXPECT_EQ(list.objectForKey("j"), a);
    EXPECT_EQ(list.objectForKey("none"), nullptr);
    // Only a, the object the key names now, is taken out. What remains is c, b, so index 0 is c
    // again.
    list.removeObjectForKey("j");
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(list[0], c);
    list.replaceObjectAtIndexWithObjectForKey(0, a, "x");
    EXPECT_EQ(list[0], a);
    // Removing by position has to drop the key of the removed object too, or "x" would go on
    // naming something that is no longer in the list.
    list.removeObjectAtIndex(0);
    EXPECT_EQ(list.objectForKey("x"), nullptr);
    EXPECT_EQ(list.allKeys(), (std::vector<std::string>{"k"}));
    list.removeLastObject();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.allKeys(), std::vector<std::string>{});
}

// Puts a fresh recording storage into the shared framework before each test. Routes reach their
// storage and the map address format through that framework and not through arguments.
class RouteRecordTest : public testsupport::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        storage = std::make_shared<RecordingStorage>();
        auto fw = KVFramework::sharedKVFramework();
        fw->setRouteStaticMapUrlFormat("https://maps.example.org/routes/%@/map.png");
        // Only the storage matters to these tests, so the delegate and the settings are null and
        // the list of module classes is empty.
        fw->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(nullptr, nullptr, storage, {});
    }
    std::shared_ptr<RecordingStorage> storage;
};

TEST_F(RouteRecordTest, EntitiesStoreThemselvesThroughTheStorage) {
    // A temporary entity is not passed to storage: its id stays 0 and no call is recorded, while
    // createEntity saves at once and receives id 1.
    auto temp = KVFRoute::createTemporaryEntity();
    EXPECT_EQ(temp->routeId(), 0);
    EXPECT_TRUE(storage->calls.empty());
    auto stored = KVFRoute::createEntity();
    EXPECT_EQ(stored->routeId(), 1);
    stored->update();
    stored->setBinaryGPSTraceData({1, 2});
    stored->updateGPSTrace();
    // Invalidating empties the trace data first and then updates the stored trace, which the
    // recorder sees as "trace:empty".
    stored->invalidateGPSTrace();
    EXPECT_TRUE(stored->binaryGPSTraceData().empty());
    stored->deleteEntity();
    EXPECT_EQ(storage->calls,
              (std::vector<std::string>{"save", "update", "trace", "trace:empty", "delete"}));
}

TEST_F(RouteRecordTest, DefaultsTagsAndMapAddress) {
    KVFRoute r;
    EXPECT_EQ(r.communityRating(), -1.0f);
    EXPECT_EQ(r.ownRating(), -1);
    EXPECT_TRUE(r.shouldReloadStaticMap());
    EXPECT_FALSE(r.tagKeysArrayIsDirty());
    // The words come back in a fixed order that does not depend on the order of the keys, and a
    // key without a word is left out: five keys give four words.
    r.setTagKeys({"steep", "asphalt", "fun", "unknown", "gravel"});
    EXPECT_TRUE(r.tagKeysArrayIsDirty());
    EXPECT_EQ(r.localizedTagStrings(), (std::vector<std::string>{"Asphalt", "Gravel", "Fun", "Steep"}));
    r.setTagKeys({"marked"});
    EXPECT_EQ(r.localizedTagStrings(), (std::vector<std::string>{"Marked"}));

    r.setGlobalRouteId("R9");
    // An address set by hand is not returned. The getter builds one from the framework's format,
    // with the global route id "R9" in place of %@.
    r.setStaticMapUrl("ignored");
    EXPECT_EQ(r.staticMapUrl(), "https://maps.example.org/routes/R9/map.png?width=112&height=112&app_key=" +
                                    KVHelper::bundleIdentifierInWebsiteFormat() + "&app_version=" +
                                    KVHelper::appVersionInWebsiteFormat() + "&color=007CD3");
    // The long form takes every query value from its arguments. The plain getter above fills in
    // 112 by 112, the colour 007CD3 and the app's own key and version.
    EXPECT_EQ(r.staticMapUrlWithWidthAndHeightAndColorForAppKeyAndAppVersion(10, 20, "FF0000", "k", "1.0"),
              "https://maps.example.org/routes/R9/map.png?width=10&height=20&app_key=k&app_version=1.0&color=FF0000");
}

TEST(PlaceName, FromTheSearchAnswerArchiveAndEquality) {
    // The latitude is given as text and the longitude as a number on purpose: both forms must be
    // read as the same kind of value.
    platform::Dictionary info{{"name", "Linz"}, {"latitude", "48.3069"}, {"longitude", 14.2858}};
    auto p = KVFServerGeolocationName::geoLocationNameWithInfoDict(platform::Value(info));
    EXPECT_EQ(p->name(), "Linz");
    EXPECT_DOUBLE_EQ(*p->latitude(), 48.3069);
    EXPECT_DOUBLE_EQ(*p->longitude(), 14.2858);
    // A key missing from the answer leaves the field unset, which can be told apart from an empty
    // text.
    EXPECT_FALSE(p->description());
    auto back = KVFServerGeolocationName::unarchive(p->archive());
    EXPECT_TRUE(back->isEqualToGeoLocationName(*p));
    EXPECT_TRUE(p->copy()->isEqualToGeoLocationName(*p));
    // The coordinates match those of p, so the missing name alone must make the two unequal.
    auto unnamed = KVFServerGeolocationName::geoLocationNameWithLatitudeAndLongitude(48.3069, 14.2858);
    EXPECT_FALSE(unnamed->isEqualToGeoLocationName(*p));
}
