/*
 * Pairs each share with its zone index before any reordering, so a slice keeps its colour wherever
 * it lands; heart rate and cadence go through one sorting helper, grade through a fixed order.
 */
#include "app/charts/PieChartData.h"

#include <algorithm>

namespace {

// The first `zones` shares sorted largest first (ties keep zone order), then the outside one.
std::vector<PieChartData> pieChart_sortedZones(const std::vector<float>& shares, int zones) {
    std::vector<PieChartData> slices;
    // Missing shares count as 0, so even an empty list gives a slice for every zone.
    for (int z = 0; z < zones; ++z) slices.push_back({z < int(shares.size()) ? shares[std::size_t(z)] : 0.0f, z});
    std::stable_sort(slices.begin(), slices.end(),
                     [](const PieChartData& a, const PieChartData& b) { return a.percentage > b.percentage; });
    // Added after the sort so it stays last even when largest: with 4 zones, shares 0.1, 0.3, 0,
    // 0.2, 0.4 give zones 1, 3, 0, 2, 4.
    slices.push_back({zones < int(shares.size()) ? shares[std::size_t(zones)] : 0.0f, zones});
    return slices;
}

}  // namespace

std::vector<PieChartData> PieChartData::arrayWithHeartRateZoneStatistics(const std::vector<float>& shares) {
    return pieChart_sortedZones(shares, 5);
}

std::vector<PieChartData> PieChartData::arrayWithCadenceZoneStatistics(const std::vector<float>& shares) {
    return pieChart_sortedZones(shares, 4);
}

std::vector<PieChartData> PieChartData::arrayWithGradeZoneStatistics(const std::vector<float>& shares) {
    std::vector<PieChartData> slices;
    // Listed by zone, not by size; a missing share becomes a 0 slice here too.
    for (int z : {2, 1, 0}) slices.push_back({z < int(shares.size()) ? shares[std::size_t(z)] : 0.0f, z});
    return slices;
}
