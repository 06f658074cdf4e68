/*
 * Checks how a map trace turns ride positions into markers, a bounding box and merged splits, and
 * how these follow the map scale, the units and the display flags. The helpers place positions on
 * one meridian, so a marker's latitude can be turned back into metres and compared with the
 * expected mark. A live trace needs a fixed order: the ride's list grows first, then
 * locationAdded() is called. The split tests derive values from the split's index, so merged
 * averages can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/map/KVUMapTraceModel.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/analysis/KVFSplitItem.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"

namespace {

// Positions due north from 48 N, 16 E: latitude grows by `metres / 111 195` per metre of
// ride distance, so a marker's place tells the fraction it was interpolated at.
constexpr double kMetresPerDegree = 111195.0;

// Latitude passes through a float, whose step near 48 is about 0.0000038 degrees, or 0.42 m on the
// ground. Places read back from it are therefore compared with a tolerance of 1 m.
std::shared_ptr<KVLocation> at(float distance, int32_t ms = 0) {
    auto l = std::make_shared<KVLocation>();
    l->setLatitude(static_cast<float>(48.0 + distance / kMetresPerDegree));
    l->setLongitude(16.0f);
    l->setDistanceInMeter(distance);
    l->setSessionDurationInMilliseconds(ms);
    return l;
}

KVULocationListRef list(std::initializer_list<float> distances) {
    auto v = std::make_shared<KVULocationList>();
    for (float d : distances) v->push_back(at(d));
    return v;
}

// Units and the marker flag are set before the list, so markers made from the list already have
// the right spacing and visibility.
std::shared_ptr<KVUMapTraceModel> trace(bool metric, KVULocationListRef locations) {
    auto t = std::make_shared<KVUMapTraceModel>();
    t->setUseMetricUnits(metric);
    t->setShowDistanceMarkers(true);
    t->setLocationArray(std::move(locations));
    return t;
}

// Keeps the order of annotations(), so distance markers come out in ride order and can be checked
// by index.
std::vector<std::shared_ptr<KVUMapAnnotation>> ofType(const KVUMapTraceModel& t, int32_t type) {
    std::vector<std::shared_ptr<KVUMapAnnotation>> out;
    for (const auto& a : t.annotations())
        if (a->type() == type) out.push_back(a);
    return out;
}

// The ride distance at which a distance marker sits, read back from its latitude.
double metresAlong(const KVUMapAnnotation& a) { return (a.coordinate().latitude - 48.0) * kMetresPerDegree; }

}  // namespace

TEST(KVUMapTraceModel, NewTraceHasAnIdentityAnEmptyBoxAndTheDocumentedLook) {
    KVUMapTraceModel a, b;
    EXPECT_EQ(a.modelId().size(), 36u);
    EXPECT_NE(a.modelId(), b.modelId());
    // The empty box is inside out: each maximum starts at the lowest possible value and each
    // minimum at the highest, so the first position replaces all four.
    EXPECT_EQ(a.maxLat(), -90);
    EXPECT_EQ(a.maxLon(), -180);
    EXPECT_EQ(a.minLat(), 90);
    EXPECT_EQ(a.minLon(), 180);
    EXPECT_TRUE(a.showStartMarker());
    EXPECT_FALSE(a.showEndMarker());
    EXPECT_FALSE(a.showDistanceMarkers());
    EXPECT_EQ(a.highlightedTraceColor(), ui::Color(0.07f, 0.579f, 0.936f, 0.9f));
    EXPECT_EQ(a.lineWidthModifier(), 1.0f);
    EXPECT_TRUE(a.annotations().empty());
    EXPECT_EQ(a.coloredTraceColorArray(), nullptr);
}

// In the falling-back case 1100 m yields mark 1; the drop to 900 and the rise to 1200 pass 1000 m
// again without a second marker, and mark 2 lies 800/850 of the way from 1200 to 2050. One mile
// falls between 1200 and 1900 m; the second, at about 3219 m, is beyond the ride's end.
TEST(KVUMapTraceModel, DistanceMarkersAreInterpolatedAtEveryWholeKilometreOrMile) {
    struct Case {
        const char* name;
        bool metric;
        std::initializer_list<float> distances;
        std::vector<double> markerAt;  // ride distance of each marker, in order
    } cases[] = {
        {"2.5 km metric", true, {0, 800, 1200, 1900, 2100, 2500}, {1000, 2000}},
        {"2.5 km imperial", false, {0, 800, 1200, 1900, 2100, 2500}, {1609.34}},
        // Three marks on one segment: fractions 0.3125, 0.625, 0.9375 of 3200 m.
        {"one long segment", true, {0, 3200}, {1000, 2000, 3000}},
        {"a mark hit exactly", true, {0, 1000, 1500}, {1000}},
        // A distance that falls back makes nothing, and the mark is not made twice.
        {"falling back", true, {0, 1100, 900, 1200, 2050}, {1000, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = trace(c.metric, list(c.distances));
        const auto markers = ofType(*t, KVUMapAnnotation::kTypeDistance);
        // Stops here on a wrong count, because the loop below indexes markerAt by marker number.
        ASSERT_EQ(markers.size(), c.markerAt.size());
        for (std::size_t i = 0; i < markers.size(); ++i) {
            EXPECT_EQ(markers[i]->title(), std::to_string(i + 1));
            EXPECT_NEAR(metresAlong(*markers[i]), c.markerAt[i], 1.0);
            EXPECT_FALSE(markers[i]->hidden());
            EXPECT_EQ(markers[i]->content(), t);
        }
    }
}

TEST(KVUMapTraceModel, FirstPositionAlreadyPastAMarkPlacesItsMarkersThereWithoutReadingBeforeTheList) {
    // The list starts 2.5 km into the ride: there is no earlier position to interpolate from.
    auto t = trace(true, list({2500, 2600, 3100}));
    const auto markers = ofType(*t, KVUMapAnnotation::kTypeDistance);
    ASSERT_EQ(markers.size(), 3u);
    EXPECT_NEAR(metresAlong(*markers[0]), 2500, 1.0);  // marks 1 and 2 at the first position
    EXPECT_NEAR(metresAlong(*markers[1]), 2500, 1.0);
    // The third mark is interpolated as usual between 2600 and 3100 m, at fraction 400/500 = 0.8.
    EXPECT_NEAR(metresAlong(*markers[2]), 3000, 1.0);
}

TEST(KVUMapTraceModel, MarkersCarryTheRideTimeAndFollowTheFlags) {
    auto locations = std::make_shared<KVULocationList>(KVULocationList{at(0, 0), at(1500, 5'430'000)});
    auto t = std::make_shared<KVUMapTraceModel>();
    t->setUseMetricUnits(true);
    t->setLocationArray(locations);
    ASSERT_EQ(t->annotations().size(), 3u);  // start, end, one distance marker
    EXPECT_EQ(t->annotations()[0], t->startMarker());
    EXPECT_EQ(t->annotations()[1], t->endMarker());
    EXPECT_FALSE(t->startMarker()->hidden());
    EXPECT_TRUE(t->endMarker()->hidden());
    EXPECT_EQ(t->endMarker()->coordinate().latitude, static_cast<double>(locations->back()->latitude()));
    const auto& marker = t->annotations()[2];
    // The time is that of the position that passed the mark, not interpolated: 1000/1500 of the
    // ride time would be 3620 s and read 01:00.
    EXPECT_EQ(marker->subtitle(), "01:31");  // 1 h 30 min 30 s rounds to the minute
    EXPECT_TRUE(marker->hidden());           // distance markers are off by default
}

TEST(KVUMapTraceModel, ALiveTraceGrowsItsBoxAndMarkersFromTheSharedRideList) {
    auto session = std::make_shared<KVSession>();
    session->locationArray().push_back(at(0));
    auto t = std::make_shared<KVUMapTraceModel>();
    t->setUseMetricUnits(true);
    t->setShowEndMarker(true);
    // The trace sees the session's own list rather than a snapshot, so positions appended later
    // are visible to it without another setLocationArray().
    t->setLocationArray(KVUMapTraceModel::sharedLocationsOf(session));
    EXPECT_EQ(t->maxLat(), t->minLat());  // one position: a box of one point

    for (float d : {600.0f, 1300.0f, 2700.0f}) {
        session->locationArray().push_back(at(d));  // the recording engine appends
        // Must follow the append, since the trace takes the new position from the shared list. 600
        // m makes no marker, 1300 m makes mark 1 at 400/700 of its segment, and 2700 m makes mark
        // 2 at 700/1400.
        t->locationAdded();                          // the engine tells the trace
    }
    EXPECT_EQ(t->locationCount(), 4u);
    EXPECT_NEAR((t->maxLat() - 48.0) * kMetresPerDegree, 2700, 1.0);
    const auto markers = ofType(*t, KVUMapAnnotation::kTypeDistance);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_NEAR(metresAlong(*markers[0]), 1000, 1.0);
    EXPECT_NEAR(metresAlong(*markers[1]), 2000, 1.0);
    EXPECT_EQ(t->endMarker()->coordinate().latitude, static_cast<double>(session->locationArray().back()->latitude()));
    EXPECT_FALSE(t->endMarker()->hidden());
    EXPECT_EQ(ofType(*t, KVUMapAnnotation::kTypeStart).size(), 1u);
}

TEST(KVUMapTraceModel, ANewListMakesItsOwnStartAndEndMarkers) {
    auto t = trace(true, list({0, 500}));
    // Markers of the old list must go, or there would be two starts and two ends. The new list
    // ends at 1800 m, so only the 1000 m mark is made.
    t->setLocationArray(list({0, 1200, 1800}));
    EXPECT_EQ(ofType(*t, KVUMapAnnotation::kTypeStart).size(), 1u);
    EXPECT_EQ(ofType(*t, KVUMapAnnotation::kTypeEnd).size(), 1u);
    EXPECT_EQ(ofType(*t, KVUMapAnnotation::kTypeDistance).size(), 1u);
    EXPECT_NEAR((t->endMarker()->coordinate().latitude - 48.0) * kMetresPerDegree, 1800, 1.0);
}

TEST(KVUMapTraceModel, WithoutPositionsThereAreNoMarkersAndScaleChangesNothing) {
    auto t = trace(true, std::make_shared<KVULocationList>());
    EXPECT_TRUE(t->annotations().empty());
    auto splits = std::make_shared<KVFSplitCalculatorModel>();
    splits->addSplitItem(std::make_shared<KVFSplitItem>());
    t->setSplitCalculatorModel(splits);
    // This scale would otherwise merge splits in groups of 6, but a trace without positions keeps
    // group size 1, even with a split available.
    t->updateWithMetersPerPixel(200);
    EXPECT_EQ(t->coloredTraceGroupSize(), 1);
    EXPECT_EQ(t->maxLat(), -90);
}

TEST(KVUMapTraceModel, ThinningShowsEveryNthMarkerByHowMuchMapAMarkerCovers) {
    // 120 km, 120 markers 30 points wide; x = m * 30 * 1.7 / unit picks the step.
    auto locations = std::make_shared<KVULocationList>();
    for (int i = 0; i <= 240; ++i) locations->push_back(at(i * 500.0f));
    struct Case {
        float metresPerPoint;
        bool metric;
        int step;
    } cases[] = {
        {400, true, 50},   // x = 20.4
        {392, true, 20},   // x = 19.99
        {100, true, 10},   // x = 5.1
        {50, true, 5},     // x = 2.55
        {20, true, 2},     // x = 1.02
        {15, true, 1},     // x = 0.765
        {400, false, 20},  // x = 12.7 miles
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metresPerPoint << (c.metric ? " km" : " mi"));
        auto t = trace(c.metric, locations);
        // The marker's width enters the formula, so bounds must be set before thinning. At 400 m
        // per point a marker covers 400 * 30 * 1.7 = 20 400 m, which is 20.4 km or about 12.7
        // miles.
        for (const auto& a : t->annotations()) a->setBounds(ui::Rect(0, 0, 30, 30));
        t->updateAnnotationsWithMetersPerPixel(c.metresPerPoint);
        int count = 0, shown = 0, firstShown = 0;
        for (const auto& a : ofType(*t, KVUMapAnnotation::kTypeDistance)) {
            ++count;
            if (!a->hidden()) {
                ++shown;
                if (!firstShown) firstShown = count;
            }
        }
        EXPECT_EQ(firstShown, c.step);
        // Shown markers are the multiples of the step. With 120 km and step 50 these are 50 and
        // 100; in miles the ride has 74 markers, and step 20 leaves 20, 40 and 60.
        EXPECT_EQ(shown, count / c.step);
        EXPECT_FALSE(t->startMarker()->hidden());
        EXPECT_TRUE(t->endMarker()->hidden());
    }
}

TEST(KVUMapTraceModel, ThinningWithoutDistanceMarkersChangesNothingAndHiddenMarkersStayHidden) {
    auto t = trace(true, list({0, 10}));
    t->setShowStartMarker(false);
    // The marker now contradicts its flag. If thinning reapplied the flags to this trace, it would
    // be hidden again.
    t->startMarker()->setHidden(false);
    t->updateAnnotationsWithMetersPerPixel(100);
    EXPECT_FALSE(t->startMarker()->hidden());  // no distance marker: nothing changes

    auto u = trace(true, list({0, 3000}));
    u->setShowDistanceMarkers(false);
    u->updateAnnotationsWithMetersPerPixel(1);
    for (const auto& a : ofType(*u, KVUMapAnnotation::kTypeDistance)) EXPECT_TRUE(a->hidden());
}

namespace {

// Speed is i, heart rate 100 + i and duration 20 000 + i ms, so a group's average tells which
// splits went into it. The trace index is i too, which identifies the last split of a group.
std::shared_ptr<KVFSplitCalculatorModel> splitsNumbered(int n) {
    auto model = std::make_shared<KVFSplitCalculatorModel>();
    for (int i = 0; i < n; ++i) {
        auto s = std::make_shared<KVFSplitItem>();
        s->setSplitDistance(100);
        s->setOverallDistance(100.0f * (i + 1));
        s->setSplitDuration(20'000 + i);
        s->setOverallDuration(20'000 * (i + 1));
        s->setSpeed(static_cast<float>(i));
        s->setHeartRate(100 + i);
        s->setGpsTraceIndex(i);
        model->addSplitItem(s);
    }
    return model;
}

}  // namespace

TEST(KVUMapTraceModel, SplitsMergeInGroupsChosenByTheMapScale) {
    auto t = trace(true, list({0, 2300}));
    t->setSplitCalculatorModel(splitsNumbered(23));
    ASSERT_EQ(t->coloredTraceSplitItems().size(), 23u);

    // Speed, heart rate and duration are averaged over the splits present in a group, so the last
    // group divides by 2. Overall distance and trace index come from the group's last split.
    t->updateWithMetersPerPixel(40);  // groups of 3: 7 full groups and one of 2
    ASSERT_EQ(t->coloredTraceGroupSize(), 3);
    const auto& items = t->coloredTraceSplitItems();
    ASSERT_EQ(items.size(), 8u);
    EXPECT_FLOAT_EQ(items[0]->speed(), 1.0f);            // (0 + 1 + 2) / 3
    EXPECT_EQ(items[0]->heartRate(), 101);
    EXPECT_EQ(items[0]->splitDuration(), 20'001);        // (60 003) / 3
    EXPECT_FLOAT_EQ(items[0]->splitDistance(), 300.0f);
    EXPECT_EQ(items[0]->gpsTraceIndex(), 2);             // ends where its last split ends
    EXPECT_FLOAT_EQ(items[0]->overallDistance(), 300.0f);
    EXPECT_FLOAT_EQ(items[7]->speed(), 21.5f);           // (21 + 22) / 2
    EXPECT_EQ(items[7]->splitDuration(), 20'021);        // (20 021 + 20 022) / 2, truncated
    EXPECT_FLOAT_EQ(items[7]->splitDistance(), 300.0f);  // the group's length, not the rest's
    EXPECT_EQ(items[7]->gpsTraceIndex(), 22);
}

// A bucket includes its lower bound: 15, 30, 60, 100 and 150 metres per point start groups of 2,
// 3, 4, 5 and 6.
TEST(KVUMapTraceModel, MergingRebuildsOnlyWhenTheGroupSizeChanges) {
    struct Case {
        float metresPerPoint;
        int groupSize;
    } buckets[] = {{14.9f, 1}, {15, 2}, {29.9f, 2}, {30, 3}, {59, 3}, {60, 4}, {99, 4}, {100, 5}, {149, 5}, {150, 6}, {5000, 6}};
    for (const auto& c : buckets) {
        auto t = trace(true, list({0, 100}));
        t->setSplitCalculatorModel(splitsNumbered(12));
        t->updateWithMetersPerPixel(c.metresPerPoint);
        EXPECT_EQ(t->coloredTraceGroupSize(), c.groupSize) << c.metresPerPoint;
        // Rounds the division up to count a partial last group: 12 splits in fives give (12 + 4) /
        // 5 = 3 items.
        EXPECT_EQ(t->coloredTraceSplitItems().size(), (12u + c.groupSize - 1) / c.groupSize) << c.metresPerPoint;
    }

    auto t = trace(true, list({0, 100}));
    t->setSplitCalculatorModel(splitsNumbered(12));
    t->updateWithMetersPerPixel(10);
    t->updateWithMetersPerPixel(200);
    EXPECT_EQ(t->coloredTraceSplitItems().size(), 2u);
    t->updateWithMetersPerPixel(35);
    // Taken by value, so the later comparison is with the earlier item and not with whatever then
    // stands first in the list.
    const auto first = t->coloredTraceSplitItems().front();
    t->updateWithMetersPerPixel(55);  // the same bucket: the items are not rebuilt
    EXPECT_EQ(t->coloredTraceSplitItems().front(), first);
    t->updateWithMetersPerPixel(5);  // back to the splits themselves
    EXPECT_EQ(t->coloredTraceSplitItems().front(), t->splitCalculatorModel()->splitItems().front());
}

TEST(KVUMapTraceModel, AveragingTruncatesWholeNumbersAndIgnoresDivisorsBelowOne) {
    KVFSplitItem item;
    item.setHeartRate(301);
    item.setGradeZone(-7);
    item.setSpeed(3.0f);
    // Works on the item in place. The divisor 0 leaves 301 untouched for the next call, which
    // gives 301 / 2 = 150.
    KVUMapTraceModel::calculateAverageSplitItemValuesForSplitItemUsingDividor(item, 0);
    EXPECT_EQ(item.heartRate(), 301);
    KVUMapTraceModel::calculateAverageSplitItemValuesForSplitItemUsingDividor(item, 2);
    EXPECT_EQ(item.heartRate(), 150);
    EXPECT_EQ(item.gradeZone(), -3);  // toward zero
    EXPECT_FLOAT_EQ(item.speed(), 1.5f);
}

TEST(KVUMapTraceModel, FlagObserversHearEachChangeByKeyPathUntilTheyStop) {
    KVUMapTraceModel t;
    std::vector<std::string> heard;
    // The returned subscription keeps the observer registered, so it has to be held; resetting it
    // ends the calls. It is declared after the vector the lambda refers to and is therefore
    // destroyed first.
    auto subscription = t.observeFlags([&](const std::string& key) { heard.push_back(key); });
    t.setShowStartMarker(true);  // unchanged: silent
    t.setShowStartMarker(false);
    t.setShowEndMarker(true);
    t.setShowDistanceMarkers(true);
    t.setHighlighted(true);
    t.setShowColoredTrace(true);  // not observable
    EXPECT_EQ(heard, (std::vector<std::string>{"showStartMarker", "showEndMarker", "showDistanceMarkers", "highlighted"}));
    subscription.reset();
    t.setHighlighted(false);
    EXPECT_EQ(heard.size(), 4u);
}

TEST(KVUMapTraceModel, WithoutACalculatorTheColoursStayAsTheyWere) {
    KVUMapTraceModel t;
    auto colors = std::make_shared<std::vector<ui::Color>>(1, ui::Color::red());
    t.setColoredTraceColorArray(colors);
    // Capture has to start before the call; GetCapturedStderr() ends it.
    testing::internal::CaptureStderr();
    t.updateColoredTraceForColoredTraceType(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No calculator for colored trace colors.\n");
    EXPECT_EQ(t.coloredTraceColorArray(), colors);
}

TEST(KVUMapTraceModel, MilesAndMetresConvertInDoublePrecision) {
    EXPECT_FLOAT_EQ(KVUMapTraceModel::milesToMeter(1), 1609.344f);
    EXPECT_FLOAT_EQ(KVUMapTraceModel::meterToMiles(1609.344f), 1.0f);
}
