/*
 * Handles the parts of a ride that need more than a plain accessor: the link between route and
 * route id, the release of recorded samples, and figures derived from stored totals. Average speed
 * and calories are worked out on demand from distance and duration, and the calorie figure
 * remembers its last answer. Whether the ride has data of some kind is asked of the storage while
 * unknown, and one answer settles all kinds together.
 */
#include "framework/records/KVSession.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/records/KVUser.h"

// Clearing the id also drops the route object held for it.
void KVSession::setGlobalRouteId(std::string routeId) {
    if (routeId.empty()) route_.reset();
    globalRouteId_ = std::move(routeId);
}

void KVSession::setRoute(std::shared_ptr<KVFRouteProtocol> route) {
    // The id goes first: an empty one makes setGlobalRouteId reset route_, so the new route must
    // be assigned after it. A null route clears route_ but leaves the id.
    if (route) setGlobalRouteId(route->globalRouteId());
    route_ = std::move(route);
}

void KVSession::addSessionStep(std::shared_ptr<KVStep> step) {
    if (step) stepArray_.push_back(std::move(step));
}

// Only the five record lists go; the steps and the ride's totals stay.
void KVSession::releaseRecords() {
    // Swapped out, not cleared: an emptied list would keep its capacity.
    std::vector<std::shared_ptr<KVLocation>>().swap(locationArray_);
    std::vector<std::shared_ptr<KVSpeed>>().swap(speedArray_);
    std::vector<std::shared_ptr<KVHeartrate>>().swap(heartrateArray_);
    std::vector<std::shared_ptr<KVCadence>>().swap(cadenceArray_);
    std::vector<std::shared_ptr<KVElevation>>().swap(elevationArray_);
}

int32_t KVSession::upwardInMeter() const { return static_cast<int32_t>(std::lround(elevationGain_)); }
int32_t KVSession::downwardInMeter() const { return static_cast<int32_t>(std::lround(elevationLoss_)); }

float KVSession::avgSpeedInMeterPerSecond() const {
    // Guards the division. 9000 m in 1800000 ms is 9000 / 1800 = 5 m/s.
    if (durationInMilliseconds_ == 0) return 0;
    return static_cast<float>(distanceInMeter_ / (durationInMilliseconds_ * 0.001));
}

int32_t KVSession::pauseInMilliseconds() const {
    if (endUnixTimeStampInMilliseconds_ < 0 || startUnixTimeStampInMilliseconds_ < 0 || durationInMilliseconds_ < 1)
        return 0;
    // Both times are non-negative here, so the difference cannot overflow 64 bits. A moving time
    // longer than the ride (counted before a start that had to be taken from a later record) is
    // no negative pause: a pause is never below nothing.
    const int64_t pause = (endUnixTimeStampInMilliseconds_ - startUnixTimeStampInMilliseconds_) -
                          static_cast<int64_t>(durationInMilliseconds_);
    // Start 1000000, end 4600000 and duration 3000000 give 600000 ms. The upper bound keeps a
    // pause of more than about 24.8 days within 32 bits.
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp<int64_t>(pause, 0, hi));
}

// The bare estimate, without the override or the remembered answer that caloriesForUser adds.
float KVSession::formulaCaloriesForUser(const std::shared_ptr<KVUser>& user) const {
    if (distanceInMeter_ == 0 || durationInMilliseconds_ == 0 || !user) return 0;
    return KVSportTypesHelper::kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(
        avgSpeedInMeterPerSecond(), static_cast<float>(durationInMilliseconds_ * 0.001), user->weightInKg(), sportType_,
        user->genderIsMale());
}

float KVSession::caloriesForUser(const std::shared_ptr<KVUser>& user) {
    // An override of 0 counts as set; only a negative value falls through to the estimate.
    if (kCalOverride_ >= 0) return static_cast<float>(kCalOverride_);
    if (distanceInMeter_ == 0 || durationInMilliseconds_ == 0) return 0;
    // Without a user there is no weight to estimate from: the last answer stands.
    if (!user) return lastReturnedKCal_;
    const float kcal = formulaCaloriesForUser(user);
    // A lower estimate does not pull the answer down: after 200, an estimate of 195 still returns
    // 200, while 205 raises it.
    if (kcal >= lastReturnedKCal_) lastReturnedKCal_ = kcal;
    return lastReturnedKCal_;
}

float KVSession::caloriesForCurrentUser() {
    const auto& delegate = KVFramework::sharedKVFramework()->delegate();
    // Without a delegate the user is null, which caloriesForUser accepts.
    return caloriesForUser(delegate ? delegate->currentUser() : nullptr);
}

// Settles all five flags to Yes or No, with a default KVSessionHasData standing in for an absent
// value. None is Unknown afterwards, so answerHasData stops asking.
void KVSession::setHasDataValues(const std::optional<KVSessionHasData>& values) {
    auto known = [](bool yes) { return yes ? Known::Yes : Known::No; };
    const KVSessionHasData v = values.value_or(KVSessionHasData{});
    hasLocationData_ = known(v.location);
    hasCadenceData_ = known(v.cadence);
    hasHeartrateData_ = known(v.heartrate);
    hasSensorSpeedData_ = known(v.speed);
    hasGeoImageData_ = known(v.geoimagedata);
}

// The member pointer picks the flag, so the five queries share one lookup: the first to find its
// flag Unknown fills them all. With no storage, or no answer from it, the defaults are kept as the
// answer.
bool KVSession::answerHasData(Known KVSession::*field) {
    if (this->*field == Known::Unknown) {
        std::optional<KVSessionHasData> answer;
        if (auto storage = KVFramework::sharedKVFramework()->storage()) {
            // A ride not held by a shared_ptr is handed over without ownership.
            std::shared_ptr<KVSession> self = weak_from_this().lock();
            // The empty owner makes this pointer carry the address without keeping the ride alive,
            // so it is valid only as long as the ride itself.
            if (!self) self = std::shared_ptr<KVSession>(std::shared_ptr<KVSession>(), this);
            answer = storage->sessionHasData(self);
        }
        setHasDataValues(answer);
    }
    return this->*field == Known::Yes;
}

bool KVSession::hasLocationData() { return answerHasData(&KVSession::hasLocationData_); }
bool KVSession::hasHeartrateData() { return answerHasData(&KVSession::hasHeartrateData_); }
bool KVSession::hasCadenceData() { return answerHasData(&KVSession::hasCadenceData_); }
bool KVSession::hasSensorSpeedData() { return answerHasData(&KVSession::hasSensorSpeedData_); }
bool KVSession::hasGeoImageData() { return answerHasData(&KVSession::hasGeoImageData_); }
