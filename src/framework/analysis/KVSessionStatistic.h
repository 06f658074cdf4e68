#pragma once
// The heart-rate and cadence zone statistics of one ride: for each zone, and last for outside
// all zones, the time and distance the rider spent there. The time and distance from one
// sample back to the previous one (or the ride's start) count in that sample's zone; the rest
// of the ride after the last sample counts in the zone of the value 0.
//
// Lists are cached by the number of samples they were computed from, so a trace that grows
// is computed again; the zone screens reset them after the zone settings changed. One thread
// at a time (the ride detail's background load, then the main thread).
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/analysis/KVFBaseZonesHelper.h"
#include "framework/analysis/KVZoneStatistic.h"
#include "framework/records/KVSession.h"

class KVSessionStatistic {
public:
    using Statistic = std::shared_ptr<const std::vector<KVZoneStatistic>>;

    explicit KVSessionStatistic(std::shared_ptr<KVSession> session) : session_(std::move(session)) {}

    const std::shared_ptr<KVSession>& session() const { return session_; }

    // Six entries (zones 0 to 4, outside) and five (zones 0 to 3, outside); never null.
    Statistic statisticForHeartrate();
    Statistic statisticForCadence();
    void resetStatisticsForHeartrate() { heartrateTraceCount_ = -1; }
    void resetStatisticsForCadence() { cadenceTraceCount_ = -1; }

    // One entry per border: zone i for the borders' zones, the last for outside all zones.
    template <class Sample>
    std::vector<KVZoneStatistic> statisticForTraceTracePropertyZones(
        const std::vector<std::shared_ptr<Sample>>& trace, int32_t (Sample::*traceProperty)() const,
        const std::vector<float>& zones) const;

    // Each entry's share of the ride's time, in order.
    static std::vector<float> numberArrayForStatistic(const std::vector<KVZoneStatistic>& statistic);

private:
    // The cached list while the trace has as many samples as when it was made, else a new one.
    template <class Sample>
    Statistic cachedStatistic(Statistic& cache, int64_t& cachedCount, const std::vector<std::shared_ptr<Sample>>& trace,
                              int32_t (Sample::*traceProperty)() const, const std::vector<float>& zones);
    std::vector<KVZoneStatistic> emptyStatistic(std::size_t entries) const;
    static void addToZone(KVZoneStatistic& entry, std::int64_t durationMs, double distance);

    std::shared_ptr<KVSession> session_;
    Statistic cachedHeartrateStatistic_;
    Statistic cachedCadenceStatistic_;
    int64_t heartrateTraceCount_ = -1;
    int64_t cadenceTraceCount_ = -1;
};

template <class Sample>
std::vector<KVZoneStatistic> KVSessionStatistic::statisticForTraceTracePropertyZones(
    const std::vector<std::shared_ptr<Sample>>& trace, int32_t (Sample::*traceProperty)() const,
    const std::vector<float>& zones) const {
    auto statistic = emptyStatistic(zones.size());
    if (statistic.empty()) return statistic;
    auto entryFor = [&](float value) -> KVZoneStatistic& {
        const int32_t zone = KVFBaseZonesHelper::zoneForValueInZones(value, zones);
        return zone < 0 ? statistic.back() : statistic[static_cast<std::size_t>(zone)];
    };
    std::int64_t previousDuration = 0;
    double previousDistance = 0;
    for (const auto& sample : trace) {
        if (!sample) continue;
        const Sample& s = *sample;
        addToZone(entryFor(static_cast<float>((s.*traceProperty)())), s.duration() - previousDuration,
                  static_cast<double>(s.distance()) - previousDistance);
        previousDuration = s.duration();
        previousDistance = s.distance();
    }
    if (session_) {
        // A live ride's clock can stand a moment behind its newest sample: nothing is left then.
        const std::int64_t restMs = session_->durationInMilliseconds() - previousDuration;
        const double restM = static_cast<double>(session_->distanceInMeter()) - previousDistance;
        addToZone(entryFor(0.0f), restMs > 0 ? restMs : 0, restM > 0 ? restM : 0);
    }
    return statistic;
}
