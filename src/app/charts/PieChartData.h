#pragma once
// One slice of a zone pie: its share and the zone whose colour it wears. The builders turn the
// zone shares of a ride into slices in the order the pies draw them.
#include <vector>

struct PieChartData {
    float percentage = 0;  // the slice's share, normally 0 to 1
    int zone = 0;          // index into the pie's colours

    static PieChartData dataWithPercentageAndZone(float percentage, int zone) { return {percentage, zone}; }

    // Five heart-rate zone shares and the share outside all zones: the zones largest first,
    // then the outside slice (zone 5).
    static std::vector<PieChartData> arrayWithHeartRateZoneStatistics(const std::vector<float>& shares);
    // Four cadence zone shares and the outside share (zone 4), likewise.
    static std::vector<PieChartData> arrayWithCadenceZoneStatistics(const std::vector<float>& shares);
    // Shares indexed by grade zone (0 downhill, 1 flat, 2 uphill): uphill, flat, downhill.
    static std::vector<PieChartData> arrayWithGradeZoneStatistics(const std::vector<float>& shares);
};
