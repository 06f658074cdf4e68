#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "framework/filter/KVAdaptiveWindowFilter.h"
#include "framework/filter/KVAverageFilter.h"
#include "framework/filter/KVDynamicFilter.h"
#include "framework/filter/KVFilterChain.h"
#include "framework/filter/KVLevelerFilter.h"
#include "framework/filter/KVMedianFilter.h"
#include "framework/filter/KVWeightedAverageFilter.h"

namespace {

KVFilterDataPtr at(double value, double seconds) {
    return KVFilterData::filterDataWithValueTimestamp(value, platform::Date{seconds});
}

std::vector<KVFilterDataPtr> samples(std::initializer_list<double> values) {
    std::vector<KVFilterDataPtr> out;
    double t = 0;
    for (double v : values) out.push_back(at(v, t++));
    return out;
}

TEST(FilterWindow, RefusesSizesBelowMinusOneAndKeepsTheOldSize) {
    KVFilter f;
    f.setWindowSize(5);
    try {
        f.setWindowSize(-2);
        FAIL() << "expected invalid_argument";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Filter window size can't be -2.");
    }
    EXPECT_EQ(f.windowSize(), 5);
    EXPECT_NO_THROW(f.setWindowSize(-1));
}

TEST(FilterWindow, SampleCountWindowOfMinusOneKeepsEverything) {
    KVFilter f;  // sample-count window, -1
    for (int i = 0; i < 100; ++i) f.incrementalFilterData(at(i, i));
    EXPECT_EQ(f.history().size(), 100u);
    f.setWindowSize(3);
    f.trimHistoryToWindowSize();
    ASSERT_EQ(f.history().size(), 3u);
    EXPECT_EQ(*f.history().front()->value, 97);
}

TEST(FilterWindow, SecondsWindowKeepsASampleExactlyWindowOld) {
    KVFilter f;
    f.setWindowType(KVFilter::kWindowSeconds);
    f.setWindowSize(3);
    // Out of order on purpose: the window sorts by time first.
    auto kept = f.trimmedArrayWithinWindowSize({at(1, 10.0), at(2, 6.9), at(3, 7.0), at(4, 8.0)});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(*kept[0]->value, 3);  // 7.0 is exactly 3 s older than 10.0
    EXPECT_EQ(*kept[2]->value, 1);
}

// The running filters read their window in place; it must give exactly what the list form gives
// on the same window, ties, late samples and every window kind included.
TEST(FilterWindow, IncrementalMedianAndAverageMatchTheListForm) {
    struct Case { int type, size; };
    const Case cases[] = {{KVFilter::kWindowSeconds, 3}, {KVFilter::kWindowSeconds, 0},
                          {KVFilter::kWindowSeconds, -1}, {KVFilter::kWindowSamples, 4},
                          {KVFilter::kWindowSamples, 1}, {KVFilter::kWindowSamples, 0},
                          {KVFilter::kWindowSamples, -1}};
    // Repeated values (which of equal samples the median answers shows in its timestamp), a
    // repeated moment, a sample from the past and one without a value.
    const std::vector<std::pair<double, double>> stream = {
        {5, 0}, {3, 1}, {5, 1.5}, {5, 2}, {1, 2}, {9, 3.2}, {3, 1.0}, {3, 4}, {7, 4.5}, {2, 9}, {2, 9.5}, {8, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size);
        KVMedianFilter median;
        KVAverageFilter average;
        for (KVFilter* f : {static_cast<KVFilter*>(&median), static_cast<KVFilter*>(&average)}) {
            f->setWindowType(c.type);
            f->setWindowSize(c.size);
        }
        for (std::size_t i = 0; i < stream.size(); ++i) {
            auto in = at(stream[i].first, stream[i].second);
            if (i == 7) in->value.reset();
            auto window = median.history();
            window.push_back(in);
            window = median.trimmedArrayWithinWindowSize(window);
            const auto wantMedian = KVMedianFilter::median(window);
            const auto wantAverage = KVAverageFilter().filterDatas(window);
            const auto gotMedian = median.incrementalFilterData(in);
            const auto gotAverage = average.incrementalFilterData(in);
            EXPECT_EQ(median.history(), window) << "sample " << i;  // the history trimmed in place
            for (auto [got, want] : {std::pair{gotMedian, wantMedian}, std::pair{gotAverage, wantAverage}}) {
                ASSERT_EQ(got == nullptr, want == nullptr) << "sample " << i;
                if (!got) continue;
                EXPECT_EQ(got->value, want->value) << "sample " << i;
                EXPECT_EQ(got->secondsOrZero(), want->secondsOrZero()) << "sample " << i;
            }
        }
    }
}

TEST(FilterMembers, MedianAverageAndWeightedAverageOfLists) {
    struct Case { std::initializer_list<double> in; double median, average, weighted; };
    const Case cases[] = {
        {{5}, 5, 5, 5},
        {{1, 9, 3}, 3, 13.0 / 3, (1 + 18 + 9) / 6.0},
        {{4, 1, 3, 2}, 2.5, 2.5, (4 + 2 + 9 + 8) / 10.0},
    };
    for (const auto& c : cases) {
        auto list = samples(c.in);
        EXPECT_DOUBLE_EQ(*KVMedianFilter().filterDatas(list)->value, c.median);
        EXPECT_DOUBLE_EQ(*KVAverageFilter().filterDatas(list)->value, c.average);
        EXPECT_DOUBLE_EQ(*KVWeightedAverageFilter().filterDatas(list)->value, c.weighted);
    }
    EXPECT_EQ(KVMedianFilter().filterDatas({}), nullptr);
    EXPECT_EQ(KVAverageFilter().filterDatas({}), nullptr);
}

TEST(FilterMembers, EvenMedianTakesTheUpperMiddleTimestampAndAverageTheNewest) {
    auto list = std::vector<KVFilterDataPtr>{at(10, 1), at(2, 2), at(6, 3), at(4, 4)};
    auto m = KVMedianFilter().filterDatas(list);  // sorted 2 4 6 10
    EXPECT_DOUBLE_EQ(*m->value, 5);
    EXPECT_DOUBLE_EQ(m->timestamp->secondsSince1970, 3);  // the 6
    EXPECT_DOUBLE_EQ(KVAverageFilter().filterDatas(list)->timestamp->secondsSince1970, 4);
}

TEST(FilterMembers, LevelerReplacesOnlyWhereThePredicateHoldsAndRefusesLists) {
    KVLevelerFilter lev;
    lev.value = 0;
    lev.predicate = [](const KVFilterData& d) { return static_cast<float>(d.valueOrZero()) < 0.5555556f; };
    EXPECT_EQ(*lev.incrementalFilterData(at(0.5, 0))->value, 0);
    EXPECT_DOUBLE_EQ(*lev.incrementalFilterData(at(0.56, 1))->value, 0.56);
    EXPECT_THROW(lev.filterDatas(samples({1})), std::logic_error);
}

TEST(FilterMembers, AdaptiveWindowFollowsTheRelativeChange) {
    struct Case { double value, last; int window; };
    const Case cases[] = {
        {10, 5, 4},      // c = 0.5
        {5.5, 5, 12},    // c ~ 0.09
        {6, 5, 7},       // c ~ 0.17
        {10, 6, 4},      // c = 0.4 exactly
        {10, 9, 7},      // c = 0.1 exactly
        {0, 0, 12},      // 0/0 is not a number
        {-3, 0, 12},     // divided by the signed value
        {3, 0, 4},       // first sample: the missing output reads 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVAdaptiveWindowFilter::windowSizeFor(c.value, c.last), c.window) << c.value << " after " << c.last;

    KVAdaptiveWindowFilter adaptive;
    auto avg = KVFilter::filterWithWindowSize<KVAverageFilter>(12);
    avg->setWindowType(KVFilter::kWindowSeconds);
    adaptive.setFilter(avg);
    adaptive.incrementalFilterData(at(5, 0));
    EXPECT_EQ(avg->windowSize(), 4);
    EXPECT_DOUBLE_EQ(*adaptive.lastFilterData()->value, 5);
    adaptive.incrementalFilterData(at(5.5, 1));
    EXPECT_EQ(avg->windowSize(), 12);
}

TEST(FilterMembers, DynamicFilterUsesTheFirstMatchingPredicateOrPassesThrough) {
    KVDynamicFilter dyn;
    auto big = std::make_shared<KVAverageFilter>();
    dyn.setFilterForFilterPredicate(big, [](const auto&, const KVFilterData& s) { return s.valueOrZero() > 10; });
    auto out = dyn.incrementalFilterData(at(3, 0));
    EXPECT_EQ(*out->value, 3);
    dyn.incrementalFilterData(at(20, 1));
    out = dyn.incrementalFilterData(at(40, 2));
    EXPECT_EQ(*out->value, 30);  // the average saw 20 and 40 only
    EXPECT_EQ(dyn.lastFilterData(), out);
}

TEST(FilterChain, EmptyChainAnswersItsInputAndChainsCopy) {
    KVFilterChain chain;
    auto in = at(7, 0);
    EXPECT_EQ(chain.processFilterData(in), in);

    auto median = KVFilter::filterWithWindowSize<KVMedianFilter>(3);
    median->setFilterMemory(KVFilter::kMemoryNone);
    chain.addFilter(median);
    EXPECT_EQ(median->filterMemory(), KVFilter::kMemoryInputs);
    auto out = chain.processFilterData(in);
    EXPECT_NE(out, in);
    EXPECT_EQ(*out->value, 7);
    chain.addFilter(nullptr);
    EXPECT_EQ(chain.filters().size(), 1u);
    chain.resetFilters();
    EXPECT_TRUE(median->history().empty());
}

TEST(FilterChain, NoHistorySharesASampleWithTheCallerOrTheOutput) {
    KVFilterChain chain;
    auto first = KVFilter::filterWithWindowSize<KVAverageFilter>(10);
    auto second = KVFilter::filterWithWindowSize<KVAverageFilter>(10);
    chain.addFilter(first);
    chain.addFilter(second);
    auto in = at(4, 0);
    auto out = chain.processFilterData(in);
    in->value = 100;   // the caller reuses its sample
    out->value = 100;  // and changes what it got
    ASSERT_EQ(first->history().size(), 1u);
    ASSERT_EQ(second->history().size(), 1u);
    EXPECT_EQ(*first->history().back()->value, 4);
    EXPECT_EQ(*second->history().back()->value, 4);
    EXPECT_EQ(*chain.processFilterData(at(6, 1))->value, 4.5);  // (4 + 5) / 2 in the second filter
}

TEST(FilterChain, ASampleIsCopiedOnlyWhereAFilterCouldKeepIt) {
    KVFilterChain chain;
    auto first = std::make_shared<KVFilter>();  // keeps its input and answers it
    auto leveler = std::make_shared<KVLevelerFilter>();
    const KVFilterData* seen = nullptr;
    leveler->predicate = [&seen](const KVFilterData& d) {
        seen = &d;
        return false;
    };
    chain.addFilter(first);
    chain.addFilter(leveler);

    // Handed over and held by no one else: kept as it is.
    auto given = at(4, 0);
    const KVFilterData* givenRaw = given.get();
    chain.processFilterData(std::move(given));
    EXPECT_EQ(first->history().back().get(), givenRaw);
    // The first filter's history holds its answer: the leveler, which keeps its inputs, gets a copy.
    EXPECT_NE(seen, givenRaw);
    EXPECT_NE(leveler->history().back().get(), givenRaw);

    // Handed over but still held elsewhere: copied, and the holder's changes stay out.
    auto held = at(5, 1);
    auto alsoHeld = held;
    chain.processFilterData(std::move(held));
    EXPECT_NE(first->history().back(), alsoHeld);
    alsoHeld->value = 100;
    EXPECT_EQ(*first->history().back()->value, 5);

    // A leveler keeping nothing is given the sample itself; with a delegate it gets a copy again.
    leveler->setFilterMemory(KVFilter::kMemoryNone);
    auto out = chain.processFilterData(at(6, 2));
    EXPECT_EQ(seen, first->history().back().get());
    EXPECT_NE(out, first->history().back());  // its answer is its own
    EXPECT_EQ(*leveler->history().back()->value, 5);  // what it kept before
    KVFilterDelegate watcher;
    leveler->setDelegate(&watcher);
    chain.processFilterData(at(7, 3));
    EXPECT_NE(seen, first->history().back().get());
}

}  // namespace
