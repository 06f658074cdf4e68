#pragma once
// The colour-scale bounds a ride offers its coloured map trace and the ride detail's legend:
// each measure's scale is set around the ride's own average so that a split's colour says how
// it compares with the rest of the ride. Speeds m/s, paces s/m, heart rate bpm, cadence rpm.
class KVSession;
class KVFSplitCalculatorModel;

class KVSessionColoredTrace {
public:
    KVSessionColoredTrace() = delete;

    // 0.4 x and 1.9 x the ride's average speed, kept within the splits' own extremes.
    static float minSpeedForColoredTraceWithSplitCalculationModel(const KVSession& s, const KVFSplitCalculatorModel& m);
    static float maxSpeedForColoredTraceWithSplitCalculationModel(const KVSession& s, const KVFSplitCalculatorModel& m);
    static float maxSpeedBasedOnAveragePace(const KVSession& s);
    static float minSpeedBasedOnAveragePace(const KVSession& s);
    // 0.4 x and 1.9 x the average pace.
    static float minPaceForColoredTrace(const KVSession& s);
    static float maxPaceForColoredTrace(const KVSession& s);
    // 90 s per km slower and 60 s per km faster than the average, in s/m.
    static float maxPaceBasedOnAveragePace(const KVSession& s);
    static float minPaceBasedOnAveragePace(const KVSession& s);
    // As far below the average as the maximum lies above it; the scale spans at least 20 bpm.
    static float minHeartRateForColoredTrace(const KVSession& s);
    static float maxHeartRateForColoredTrace(const KVSession& s);
    // 0.6 x the average; 1.2 x the average, kept within 90 to 160.
    static float minCadenceForColoredTraceBasedOnAverage(const KVSession& s);
    static float maxCadenceForColoredTraceBasedOnAverage(const KVSession& s);

    // 1 / the average speed (infinite for a ride without speed).
    static float avgPaceForColoredTrace(const KVSession& s);
    // The average speed as whole seconds per kilometre (0 without speed).
    static float avgPaceInSecondsPerKilometer(const KVSession& s);
};
