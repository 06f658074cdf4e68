#include "framework/analysis/KVSessionStatistic.h"

#include "framework/analysis/KVFAnalysisNumbers.h"
#include "framework/analysis/KVFCadenceZonesHelper.h"
#include "framework/analysis/KVFHeartRateZonesHelper.h"

KVSessionStatistic::Statistic KVSessionStatistic::statisticForHeartrate() {
    const auto count = session_ ? static_cast<int64_t>(session_->heartrateArray().size()) : 0;
    if (cachedHeartrateStatistic_ && count == heartrateTraceCount_) return cachedHeartrateStatistic_;
    heartrateTraceCount_ = count;
    const std::vector<std::shared_ptr<KVHeartrate>> none;
    cachedHeartrateStatistic_ = std::make_shared<const std::vector<KVZoneStatistic>>(statisticForTraceTracePropertyZones(
        session_ ? session_->heartrateArray() : none, &KVHeartrate::heartrate,
        KVFHeartRateZonesHelper::zonesForSession(session_.get())));
    return cachedHeartrateStatistic_;
}

KVSessionStatistic::Statistic KVSessionStatistic::statisticForCadence() {
    const auto count = session_ ? static_cast<int64_t>(session_->cadenceArray().size()) : 0;
    if (cachedCadenceStatistic_ && count == cadenceTraceCount_) return cachedCadenceStatistic_;
    cadenceTraceCount_ = count;
    const std::vector<std::shared_ptr<KVCadence>> none;
    cachedCadenceStatistic_ = std::make_shared<const std::vector<KVZoneStatistic>>(statisticForTraceTracePropertyZones(
        session_ ? session_->cadenceArray() : none, &KVCadence::cadence,
        KVFCadenceZonesHelper::zonesForSession(session_.get())));
    return cachedCadenceStatistic_;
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
        blank.setOverallTraceDuration(session_->durationInMilliseconds());
        blank.setOverallTraceDistance(session_->distanceInMeter());
    }
    return std::vector<KVZoneStatistic>(entries, blank);
}

void KVSessionStatistic::addToZone(KVZoneStatistic& entry, std::int64_t durationMs, double distance) {
    entry.setDurationInZone(kvanalysis::saturatedInt32(static_cast<double>(entry.durationInZone()) + static_cast<double>(durationMs)));
    entry.setDistanceInZone(static_cast<float>(entry.distanceInZone() + distance));
}
