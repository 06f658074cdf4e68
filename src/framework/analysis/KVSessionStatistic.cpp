/*
 * Turns a ride's heart-rate or cadence samples into time and distance per zone and keeps one
 * finished list for each of the two. Both public getters hand their own cache, counter and trace
 * to one shared routine, which reuses the list or has the template in the header compute it from
 * emptyStatistic and addToZone.
 */
#include "framework/analysis/KVSessionStatistic.h"

#include "framework/analysis/KVFAnalysisNumbers.h"
#include "framework/analysis/KVFCadenceZonesHelper.h"
#include "framework/analysis/KVFHeartRateZonesHelper.h"

template <class Sample>
KVSessionStatistic::Statistic KVSessionStatistic::cachedStatistic(Statistic& cache, int64_t& cachedCount,
                                                                  const std::vector<std::shared_ptr<Sample>>& trace,
                                                                  int32_t (Sample::*traceProperty)() const,
                                                                  const std::vector<float>& zones) {
    const auto count = static_cast<int64_t>(trace.size());
    // After a reset the counter is -1, which no trace size equals, so the next call computes. A
    // trace whose values changed but whose length did not still gets the old list.
    if (cache && count == cachedCount) return cache;
    cachedCount = count;
    // A new list replaces the pointer, so a caller still holding the previous one keeps it
    // unchanged.
    cache = std::make_shared<const std::vector<KVZoneStatistic>>(statisticForTraceTracePropertyZones(trace, traceProperty, zones));
    return cache;
}

KVSessionStatistic::Statistic KVSessionStatistic::statisticForHeartrate() {
    const std::vector<std::shared_ptr<KVHeartrate>> none;
    return cachedStatistic(cachedHeartrateStatistic_, heartrateTraceCount_, session_ ? session_->heartrateArray() : none,
                           &KVHeartrate::heartrate, KVFHeartRateZonesHelper::zonesForSession(session_.get()));
}

KVSessionStatistic::Statistic KVSessionStatistic::statisticForCadence() {
    const std::vector<std::shared_ptr<KVCadence>> none;
    return cachedStatistic(cachedCadenceStatistic_, cadenceTraceCount_, session_ ? session_->cadenceArray() : none,
                           &KVCadence::cadence, KVFCadenceZonesHelper::zonesForSession(session_.get()));
}

std::vector<float> KVSessionStatistic::numberArrayForStatistic(const std::vector<KVZoneStatistic>& statistic) {
    std::vector<float> shares;
    shares.reserve(statistic.size());
    for (const auto& entry : statistic) shares.push_back(entry.zoneDurationPercentage());
    return shares;
}

std::vector<KVZoneStatistic> KVSessionStatistic::emptyStatistic(std::size_t entries) const {
    KVZoneStatistic blank;
    if (session_) {
        // Each entry carries the ride's totals so that it can work out its own share; without a
        // ride they stay 0 and the shares come out as 0.
        blank.setOverallTraceDuration(session_->durationInMilliseconds());
        blank.setOverallTraceDistance(session_->distanceInMeter());
    }
    return std::vector<KVZoneStatistic>(entries, blank);
}

void KVSessionStatistic::addToZone(KVZoneStatistic& entry, std::int64_t durationMs, double distance) {
    // Added as doubles because 2147483000 + 1000 ms would already overflow an int32_t.
    entry.setDurationInZone(kvanalysis::saturatedInt32(static_cast<double>(entry.durationInZone()) + static_cast<double>(durationMs)));
    entry.setDistanceInZone(static_cast<float>(entry.distanceInZone() + distance));
}
