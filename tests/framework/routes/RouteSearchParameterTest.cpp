// The kept search filter and the route tag words.
#include <gtest/gtest.h>

#include "framework/records/KVFRoutesSearchParameter.h"
#include "framework/routes/KVFRouteHelper.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "support/framework/FrameworkTestEnvironment.h"

namespace {

using SearchFilter = testsupport::FrameworkTest;

// Loading is not a pure read: when the key is missing, it writes the defaults, so the second check
// for the key succeeds.
TEST_F(SearchFilter, AFirstLaunchReadsTheDefaultsAndKeepsThem) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.reload();
    // A key left from elsewhere would make the test read a stored filter instead of the defaults,
    // so it stops here in that case.
    ASSERT_FALSE(defaults.hasKey(KVFRoutesSearchParameter::kUserDefaultsKey));
    const KVFRoutesSearchParameter p = KVFRoutesSearchParameter::loadFromUserDefaults();
    EXPECT_EQ(p.minDistance, 0);
    // This is the largest signed 32-bit number, so by default no distance is too long for the
    // filter.
    EXPECT_EQ(p.maxDistance, 2147483647);
    EXPECT_EQ(p.minElevationGain, 0);
    EXPECT_EQ(p.maxElevationGain, 2147483647);
    EXPECT_TRUE(p.sportTypes.empty());
    EXPECT_EQ(p.page, 1);
    EXPECT_EQ(p.resultsPerPage, 10);
    EXPECT_TRUE(p.startPoint);
    EXPECT_FALSE(p.throughPoint);
    EXPECT_TRUE(p.endPoint);
    EXPECT_EQ(p.junction, "AND");
    EXPECT_TRUE(defaults.hasKey(KVFRoutesSearchParameter::kUserDefaultsKey));
    defaults.reload();  // written through, not only kept in memory
    EXPECT_TRUE(defaults.hasKey(KVFRoutesSearchParameter::kUserDefaultsKey));
}

// From the minimum distance on, each value differs from the default expected in the test above. A
// field left out of the archive would therefore show up as a difference.
TEST_F(SearchFilter, EveryFieldSurvivesTheArchiveAndTheUserDefaults) {
    KVFRoutesSearchParameter p;
    p.nwLocation = {52.123456789012345, 4.987654321098765};
    // This latitude is the double next to -33, so an archive that writes one digit too few would
    // bring back plain -33.
    p.seLocation = {-33.000000000000007, -70.1};
    p.minDistance = 5000;
    p.maxDistance = 90000;
    p.minElevationGain = 10;
    p.maxElevationGain = 1200;
    // The types are not in ascending order, so a list sorted on the way would be noticed.
    p.sportTypes = {4, 3};
    p.page = 3;
    p.resultsPerPage = 25;
    p.startPoint = false;
    p.throughPoint = true;
    p.endPoint = false;
    p.junction = "OR";
    const auto back = KVFRoutesSearchParameter::unarchive(p.archivedData());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, p);
    EXPECT_EQ(back->nwLocation.latitude, 52.123456789012345);  // every digit

    p.saveToUserDefaults();
    // Reloading drops what is only held in memory, so the filter that follows has to come from the
    // stored defaults.
    platform::UserDefaults::standard().reload();
    EXPECT_EQ(KVFRoutesSearchParameter::loadFromUserDefaults(), p);
}

TEST_F(SearchFilter, ArchivesMissingKeysOrNotOfTheClass) {
    // Only the class mark and one value are present. The archive is accepted, but the gaps are
    // filled with 0, false or an empty list and not with the defaults: the maximum distance
    // becomes 0 and not 2147483647, and the page becomes 0 and not 1.
    const std::string partial = R"({"$class": "KVFRoutesSearchParameter", "minDistance": 7})";
    const auto p = KVFRoutesSearchParameter::unarchive(platform::Bytes(partial.begin(), partial.end()));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->minDistance, 7);
    EXPECT_EQ(p->maxDistance, 0);  // missing keys read as 0
    EXPECT_EQ(p->page, 0);
    EXPECT_FALSE(p->startPoint);
    EXPECT_TRUE(p->sportTypes.empty());

    // Refused are a readable object without the class mark, a text that is no archive, and no
    // bytes at all.
    for (const std::string& bad : {std::string(R"({"minDistance": 7})"), std::string("not an archive"), std::string()})
        EXPECT_FALSE(KVFRoutesSearchParameter::unarchive(platform::Bytes(bad.begin(), bad.end()))) << bad;

    // A damaged stored filter gives way to the defaults.
    platform::UserDefaults::standard().setObject(KVFRoutesSearchParameter::kUserDefaultsKey, platform::Value("garbage"));
    // Here a whole default filter takes the place of the damaged one, unlike the partial archive
    // above, whose missing values read as 0.
    EXPECT_EQ(KVFRoutesSearchParameter::loadFromUserDefaults(), KVFRoutesSearchParameter());
}

// Copying a filter must copy the list itself. With a shared list, a change to the copy would alter
// the original as well.
TEST_F(SearchFilter, ACopysSportTypesAreItsOwn) {
    KVFRoutesSearchParameter p;
    p.sportTypes = {3};
    KVFRoutesSearchParameter copy = p;
    copy.sportTypes.push_back(4);
    EXPECT_EQ(p.sportTypes, std::vector<std::int32_t>{3});
}

// Upper and lower case count, so "Asphalt" is not a key although it is the word for one. A key
// without a word gives no value, neither an empty text nor the key itself.
TEST(RouteTagWords, OnlyTheExactKeysHaveWords) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"less", "Less Frequented"}, {"asphalt", "Asphalt"}, {"accessible", "Accessible"},
        {"Asphalt", std::nullopt},   {"", std::nullopt},      {"unknown", std::nullopt},
    };
    for (const auto& [key, word] : cases) EXPECT_EQ(KVFRouteHelper::localizedStringForTagKey(key), word) << key;
}

}  // namespace
