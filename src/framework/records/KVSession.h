#pragma once
// The ride record the whole application shares: the ride being recorded, one loaded from storage,
// downloaded from the web service or entered by hand. Rides are made through the framework
// delegate's newSession and held by std::shared_ptr: SessionModule owns the ride while it is
// recorded, the screen that loaded it afterwards; storage keeps the lasting copy.
//
// Units: times in ms since 1970 (UTC), durations ms, distances and heights metres, speeds m/s.
// -1 marks an unset id or value; empty texts mean none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/records/KVCadence.h"
#include "framework/records/KVElevation.h"
#include "framework/records/KVFGradeData.h"
#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSensorHardwareInfo.h"
#include "framework/records/KVSessionHasData.h"
#include "framework/records/KVSpeed.h"
#include "framework/records/KVStep.h"
#include "framework/records/Workout.h"
#include "platform/location/Location.h"

class KVUser;
class KVFRouteProtocol;

inline constexpr float kSessionTemperatureNotSet = -1000.0f;

class KVSession : public std::enable_shared_from_this<KVSession> {
public:
    virtual ~KVSession() = default;

    // the ride is being recorded (from start to close)
    bool active() const { return active_; }
    void setActive(bool v) { active_ = v; }
    // local database id, set when the ride is first stored
    int32_t lokalSessionID() const { return lokalSessionID_; }
    void setLokalSessionID(int32_t v) { lokalSessionID_ = v; }
    int32_t sportType() const { return sportType_; }
    void setSportType(int32_t v) { sportType_ = v; }
    bool manuallyEntered() const { return manuallyEntered_; }
    void setManuallyEntered(bool v) { manuallyEntered_ = v; }
    // start, end and last save (during recording) in ms since 1970
    int64_t startUnixTimeStampInMilliseconds() const { return startUnixTimeStampInMilliseconds_; }
    void setStartUnixTimeStampInMilliseconds(int64_t v) { startUnixTimeStampInMilliseconds_ = v; }
    int64_t endUnixTimeStampInMilliseconds() const { return endUnixTimeStampInMilliseconds_; }
    void setEndUnixTimeStampInMilliseconds(int64_t v) { endUnixTimeStampInMilliseconds_ = v; }
    int64_t lastSessionSavedUnixTimeStampInMilliseconds() const { return lastSessionSavedUnixTimeStampInMilliseconds_; }
    void setLastSessionSavedUnixTimeStampInMilliseconds(int64_t v) { lastSessionSavedUnixTimeStampInMilliseconds_ = v; }
    // moving duration, pauses excluded
    int32_t durationInMilliseconds() const { return durationInMilliseconds_; }
    void setDurationInMilliseconds(int32_t v) { durationInMilliseconds_ = v; }
    float distanceInMeter() const { return distanceInMeter_; }
    void setDistanceInMeter(float v) { distanceInMeter_ = v; }
    float curSpeedInMeterPerSecond() const { return curSpeedInMeterPerSecond_; }
    void setCurSpeedInMeterPerSecond(float v) { curSpeedInMeterPerSecond_ = v; }
    float curPaceInSecondsPerMeter() const { return curPaceInSecondsPerMeter_; }
    void setCurPaceInSecondsPerMeter(float v) { curPaceInSecondsPerMeter_ = v; }
    float maxSpeedInMeterPerSecond() const { return maxSpeedInMeterPerSecond_; }
    void setMaxSpeedInMeterPerSecond(float v) { maxSpeedInMeterPerSecond_ = v; }
    std::vector<std::shared_ptr<KVSpeed>>& speedArray() { return speedArray_; }
    const std::vector<std::shared_ptr<KVSpeed>>& speedArray() const { return speedArray_; }
    void setSpeedArray(std::vector<std::shared_ptr<KVSpeed>> v) { speedArray_ = std::move(v); }
    // calories given from outside (manual entry, server); -1: the formula is used
    int32_t kCalOverride() const { return kCalOverride_; }
    void setKCalOverride(int32_t v) { kCalOverride_ = v; }
    // 0 uploaded, 1 not yet uploaded, -1 not set
    int32_t transferState() const { return transferState_; }
    void setTransferState(int32_t v) { transferState_ = v; }
    int64_t globalSessionID() const { return globalSessionID_; }
    void setGlobalSessionID(int64_t v) { globalSessionID_ = v; }
    int64_t updatedOnServerAt() const { return updatedOnServerAt_; }
    void setUpdatedOnServerAt(int64_t v) { updatedOnServerAt_ = v; }
    // degrees Celsius; kSessionTemperatureNotSet when unknown
    float temperature() const { return temperature_; }
    void setTemperature(float v) { temperature_ = v; }
    int32_t avgHeartRate() const { return avgHeartRate_; }
    void setAvgHeartRate(int32_t v) { avgHeartRate_ = v; }
    int32_t maxHeartRate() const { return maxHeartRate_; }
    void setMaxHeartRate(int32_t v) { maxHeartRate_ = v; }
    int32_t avgCadence() const { return avgCadence_; }
    void setAvgCadence(int32_t v) { avgCadence_ = v; }
    int32_t maxCadence() const { return maxCadence_; }
    void setMaxCadence(int32_t v) { maxCadence_ = v; }
    int32_t totalCrankRevolutions() const { return totalCrankRevolutions_; }
    void setTotalCrankRevolutions(int32_t v) { totalCrankRevolutions_ = v; }
    const std::string& note() const { return note_; }
    void setNote(std::string v) { note_ = std::move(v); }
    int32_t feeling() const { return feeling_; }
    void setFeeling(int32_t v) { feeling_ = v; }
    int32_t surface() const { return surface_; }
    void setSurface(int32_t v) { surface_ = v; }
    int32_t weather() const { return weather_; }
    void setWeather(int32_t v) { weather_ = v; }
    // curLocation is the platform's newest position, set by the position pipeline
    const platform::LocationRef& startLocation() const { return startLocation_; }
    void setStartLocation(platform::LocationRef v) { startLocation_ = std::move(v); }
    const platform::LocationRef& curLocation() const { return curLocation_; }
    void setCurLocation(platform::LocationRef v) { curLocation_ = std::move(v); }
    std::vector<std::shared_ptr<KVLocation>>& locationArray() { return locationArray_; }
    const std::vector<std::shared_ptr<KVLocation>>& locationArray() const { return locationArray_; }
    void setLocationArray(std::vector<std::shared_ptr<KVLocation>> v) { locationArray_ = std::move(v); }
    bool isLiveTracking() const { return isLiveTracking_; }
    void setIsLiveTracking(bool v) { isLiveTracking_ = v; }
    // how many points and samples live tracking has sent
    int32_t lastTransferedLocationIndex() const { return lastTransferedLocationIndex_; }
    void setLastTransferedLocationIndex(int32_t v) { lastTransferedLocationIndex_ = v; }
    int32_t lastTransferedHeartrateIndex() const { return lastTransferedHeartrateIndex_; }
    void setLastTransferedHeartrateIndex(int32_t v) { lastTransferedHeartrateIndex_ = v; }
    int32_t lastTransferedCadenceIndex() const { return lastTransferedCadenceIndex_; }
    void setLastTransferedCadenceIndex(int32_t v) { lastTransferedCadenceIndex_ = v; }
    int32_t lastTransferedSpeedIndex() const { return lastTransferedSpeedIndex_; }
    void setLastTransferedSpeedIndex(int32_t v) { lastTransferedSpeedIndex_ = v; }
    int32_t lastTransferedStepRateIndex() const { return lastTransferedStepRateIndex_; }
    void setLastTransferedStepRateIndex(int32_t v) { lastTransferedStepRateIndex_ = v; }
    const std::shared_ptr<Workout>& workout() const { return workout_; }
    void setWorkout(std::shared_ptr<Workout> v) { workout_ = std::move(v); }
    int64_t globalCompetitionId() const { return globalCompetitionId_; }
    void setGlobalCompetitionId(int64_t v) { globalCompetitionId_ = v; }
    int64_t attendanceId() const { return attendanceId_; }
    void setAttendanceId(int64_t v) { attendanceId_ = v; }
    // current heart rate
    int32_t heartrate() const { return heartrate_; }
    void setHeartrate(int32_t v) { heartrate_ = v; }
    std::vector<std::shared_ptr<KVHeartrate>>& heartrateArray() { return heartrateArray_; }
    const std::vector<std::shared_ptr<KVHeartrate>>& heartrateArray() const { return heartrateArray_; }
    void setHeartrateArray(std::vector<std::shared_ptr<KVHeartrate>> v) { heartrateArray_ = std::move(v); }
    // current cadence
    int32_t cadence() const { return cadence_; }
    void setCadence(int32_t v) { cadence_ = v; }
    std::vector<std::shared_ptr<KVCadence>>& cadenceArray() { return cadenceArray_; }
    const std::vector<std::shared_ptr<KVCadence>>& cadenceArray() const { return cadenceArray_; }
    void setCadenceArray(std::vector<std::shared_ptr<KVCadence>> v) { cadenceArray_ = std::move(v); }
    int32_t pedalDurationInMilliseconds() const { return pedalDurationInMilliseconds_; }
    void setPedalDurationInMilliseconds(int32_t v) { pedalDurationInMilliseconds_ = v; }
    // the phone's battery level at the start
    float batteryStatusBeginOfSession() const { return batteryStatusBeginOfSession_; }
    void setBatteryStatusBeginOfSession(float v) { batteryStatusBeginOfSession_ = v; }
    int32_t stepCount() const { return stepCount_; }
    void setStepCount(int32_t v) { stepCount_ = v; }
    float curStepFrequencyInStepsPerMinute() const { return curStepFrequencyInStepsPerMinute_; }
    void setCurStepFrequencyInStepsPerMinute(float v) { curStepFrequencyInStepsPerMinute_ = v; }
    float avgStepFrequencyInStepsPerMinute() const { return avgStepFrequencyInStepsPerMinute_; }
    void setAvgStepFrequencyInStepsPerMinute(float v) { avgStepFrequencyInStepsPerMinute_ = v; }
    float maxStepFrequencyInStepsPerMinute() const { return maxStepFrequencyInStepsPerMinute_; }
    void setMaxStepFrequencyInStepsPerMinute(float v) { maxStepFrequencyInStepsPerMinute_ = v; }
    float elevationGain() const { return elevationGain_; }
    void setElevationGain(float v) { elevationGain_ = v; }
    float elevationLoss() const { return elevationLoss_; }
    void setElevationLoss(float v) { elevationLoss_ = v; }
    // empty until the elevation module adds the first sample; never stored, so empty when loaded
    std::vector<std::shared_ptr<KVElevation>>& elevationArray() { return elevationArray_; }
    const std::vector<std::shared_ptr<KVElevation>>& elevationArray() const { return elevationArray_; }
    void setElevationArray(std::vector<std::shared_ptr<KVElevation>> v) { elevationArray_ = std::move(v); }
    // zone borders copied from the settings at ride start
    int32_t heartRateZoneBegin() const { return heartRateZoneBegin_; }
    void setHeartRateZoneBegin(int32_t v) { heartRateZoneBegin_ = v; }
    int32_t heartRateZone12() const { return heartRateZone12_; }
    void setHeartRateZone12(int32_t v) { heartRateZone12_ = v; }
    int32_t heartRateZone23() const { return heartRateZone23_; }
    void setHeartRateZone23(int32_t v) { heartRateZone23_ = v; }
    int32_t heartRateZone34() const { return heartRateZone34_; }
    void setHeartRateZone34(int32_t v) { heartRateZone34_ = v; }
    int32_t heartRateZone45() const { return heartRateZone45_; }
    void setHeartRateZone45(int32_t v) { heartRateZone45_ = v; }
    int32_t heartRateZoneEnd() const { return heartRateZoneEnd_; }
    void setHeartRateZoneEnd(int32_t v) { heartRateZoneEnd_ = v; }
    int32_t cadenceZoneBegin() const { return cadenceZoneBegin_; }
    void setCadenceZoneBegin(int32_t v) { cadenceZoneBegin_ = v; }
    int32_t cadenceZone12() const { return cadenceZone12_; }
    void setCadenceZone12(int32_t v) { cadenceZone12_ = v; }
    int32_t cadenceZone23() const { return cadenceZone23_; }
    void setCadenceZone23(int32_t v) { cadenceZone23_ = v; }
    int32_t cadenceZone34() const { return cadenceZone34_; }
    void setCadenceZone34(int32_t v) { cadenceZone34_ = v; }
    int32_t cadenceZoneEnd() const { return cadenceZoneEnd_; }
    void setCadenceZoneEnd(int32_t v) { cadenceZoneEnd_ = v; }
    // the wheel circumference in millimetres (from the setting at the start, or the service's
    // value of a downloaded ride); -1 unknown
    int32_t wheelCircumference() const { return wheelCircumference_; }
    void setWheelCircumference(int32_t v) { wheelCircumference_ = v; }
    int32_t baseStepLength() const { return baseStepLength_; }
    void setBaseStepLength(int32_t v) { baseStepLength_ = v; }
    const std::shared_ptr<KVSensorHardwareInfo>& heartRateSensorHardwareInfo() const { return heartRateSensorHardwareInfo_; }
    void setHeartRateSensorHardwareInfo(std::shared_ptr<KVSensorHardwareInfo> v) { heartRateSensorHardwareInfo_ = std::move(v); }
    const std::shared_ptr<KVSensorHardwareInfo>& speedSensorHardwareInfo() const { return speedSensorHardwareInfo_; }
    void setSpeedSensorHardwareInfo(std::shared_ptr<KVSensorHardwareInfo> v) { speedSensorHardwareInfo_ = std::move(v); }
    const std::shared_ptr<KVSensorHardwareInfo>& cadenceSensorHardwareInfo() const { return cadenceSensorHardwareInfo_; }
    void setCadenceSensorHardwareInfo(std::shared_ptr<KVSensorHardwareInfo> v) { cadenceSensorHardwareInfo_ = std::move(v); }
    const std::shared_ptr<KVSensorHardwareInfo>& strideSensorHardwareInfo() const { return strideSensorHardwareInfo_; }
    void setStrideSensorHardwareInfo(std::shared_ptr<KVSensorHardwareInfo> v) { strideSensorHardwareInfo_ = std::move(v); }
    const std::shared_ptr<KVFGradeData>& gradeData() const { return gradeData_; }
    void setGradeData(std::shared_ptr<KVFGradeData> v) { gradeData_ = std::move(v); }

    // The route ridden and its server id. Setting a route also sets globalRouteId; clearing
    // globalRouteId also drops the route.
    const std::string& globalRouteId() const { return globalRouteId_; }
    void setGlobalRouteId(std::string routeId);
    const std::shared_ptr<KVFRouteProtocol>& route() const { return route_; }
    void setRoute(std::shared_ptr<KVFRouteProtocol> route);

    // Lets go of the points and the heart-rate, cadence, speed and elevation samples (their
    // lists' memory too) once storage holds them: whoever keeps the ride afterwards keeps its
    // figures, and reads the records back from storage.
    void releaseRecords();

    // Step samples (pedometer only): appended, never replaced.
    const std::vector<std::shared_ptr<KVStep>>& stepArray() const { return stepArray_; }
    void addSessionStep(std::shared_ptr<KVStep> step);
    std::size_t steps() const { return stepArray_.size(); }

    // Ascent and descent rounded to whole metres.
    int32_t upwardInMeter() const;
    int32_t downwardInMeter() const;
    bool isTransferCompleted() const { return transferState_ == 0; }
    bool isCompetition() const { return globalCompetitionId_ > 0; }

    // distance / moving time; 0 without moving time.
    float avgSpeedInMeterPerSecond() const;
    // (end - start) - moving duration; 0 while start or end is unset or the duration is below
    // 1 ms. Computed in 64 bits and saturated to the int32 range: a ride left open for weeks
    // must not wrap around.
    int32_t pauseInMilliseconds() const;

    // kcal: the override when set (>= 0), else the sport type's formula for the ride's average
    // speed and moving time, never below the last answer: the formula falls whenever the
    // average speed does (a stop while the clock runs), the rider's figure never does. Without
    // a user (no weight to estimate from) the last answer stands, 0 at first.
    float caloriesForUser(const std::shared_ptr<KVUser>& user);
    // The same for the framework delegate's current user.
    float caloriesForCurrentUser();
    // The formula alone, as a ride read back from storage computes it.
    float formulaCaloriesForUser(const std::shared_ptr<KVUser>& user) const;

    // Whether storage holds trace points, heart-rate samples, wheel-sensor speed samples,
    // cadence samples and photos of this ride. Unknown answers ask storage once
    // (sessionHasData), which fills all five.
    bool hasLocationData();
    bool hasHeartrateData();
    bool hasCadenceData();
    bool hasSensorSpeedData();
    bool hasGeoImageData();
    // Sets the five answers from storage's answer; nothing (or a missing entry) means no data.
    void setHasDataValues(const std::optional<KVSessionHasData>& values);

private:
    enum class Known : int32_t { Unknown = 0, Yes = 1, No = 2 };
    bool answerHasData(Known KVSession::*field);

    bool active_ = false;
    int32_t lokalSessionID_ = -1;
    int32_t sportType_ = -1;
    bool manuallyEntered_ = false;
    int64_t startUnixTimeStampInMilliseconds_ = -1;
    int64_t endUnixTimeStampInMilliseconds_ = -1;
    int64_t lastSessionSavedUnixTimeStampInMilliseconds_ = 0;
    int32_t durationInMilliseconds_ = 0;
    float distanceInMeter_ = 0;
    float curSpeedInMeterPerSecond_ = 0;
    float curPaceInSecondsPerMeter_ = 0;
    float maxSpeedInMeterPerSecond_ = 0;
    std::vector<std::shared_ptr<KVSpeed>> speedArray_{};
    int32_t kCalOverride_ = -1;
    int32_t transferState_ = -1;
    int64_t globalSessionID_ = -1;
    int64_t updatedOnServerAt_ = 0;
    float temperature_ = kSessionTemperatureNotSet;
    int32_t avgHeartRate_ = -1;
    int32_t maxHeartRate_ = -1;
    int32_t avgCadence_ = -1;
    int32_t maxCadence_ = -1;
    int32_t totalCrankRevolutions_ = -1;
    std::string note_{};
    int32_t feeling_ = -1;
    int32_t surface_ = -1;
    int32_t weather_ = -1;
    platform::LocationRef startLocation_{};
    platform::LocationRef curLocation_{};
    std::vector<std::shared_ptr<KVLocation>> locationArray_{};
    bool isLiveTracking_ = false;
    int32_t lastTransferedLocationIndex_ = 0;
    int32_t lastTransferedHeartrateIndex_ = 0;
    int32_t lastTransferedCadenceIndex_ = 0;
    int32_t lastTransferedSpeedIndex_ = 0;
    int32_t lastTransferedStepRateIndex_ = 0;
    std::shared_ptr<Workout> workout_{};
    int64_t globalCompetitionId_ = -1;
    int64_t attendanceId_ = -1;
    int32_t heartrate_ = 0;
    std::vector<std::shared_ptr<KVHeartrate>> heartrateArray_{};
    int32_t cadence_ = -1;
    std::vector<std::shared_ptr<KVCadence>> cadenceArray_{};
    int32_t pedalDurationInMilliseconds_ = 0;
    float batteryStatusBeginOfSession_ = 0;
    int32_t stepCount_ = 0;
    float curStepFrequencyInStepsPerMinute_ = 0;
    float avgStepFrequencyInStepsPerMinute_ = 0;
    float maxStepFrequencyInStepsPerMinute_ = 0;
    float elevationGain_ = 0;
    float elevationLoss_ = 0;
    std::vector<std::shared_ptr<KVElevation>> elevationArray_{};
    int32_t heartRateZoneBegin_ = 0;
    int32_t heartRateZone12_ = 0;
    int32_t heartRateZone23_ = 0;
    int32_t heartRateZone34_ = 0;
    int32_t heartRateZone45_ = 0;
    int32_t heartRateZoneEnd_ = 0;
    int32_t cadenceZoneBegin_ = 0;
    int32_t cadenceZone12_ = 0;
    int32_t cadenceZone23_ = 0;
    int32_t cadenceZone34_ = 0;
    int32_t cadenceZoneEnd_ = 0;
    int32_t wheelCircumference_ = -1;
    int32_t baseStepLength_ = 0;
    std::shared_ptr<KVSensorHardwareInfo> heartRateSensorHardwareInfo_{};
    std::shared_ptr<KVSensorHardwareInfo> speedSensorHardwareInfo_{};
    std::shared_ptr<KVSensorHardwareInfo> cadenceSensorHardwareInfo_{};
    std::shared_ptr<KVSensorHardwareInfo> strideSensorHardwareInfo_{};
    std::shared_ptr<KVFGradeData> gradeData_{};
    std::string globalRouteId_;
    std::shared_ptr<KVFRouteProtocol> route_;
    std::vector<std::shared_ptr<KVStep>> stepArray_;
    float lastReturnedKCal_ = 0;
    Known hasLocationData_ = Known::Unknown;
    Known hasHeartrateData_ = Known::Unknown;
    Known hasCadenceData_ = Known::Unknown;
    Known hasSensorSpeedData_ = Known::Unknown;
    Known hasGeoImageData_ = Known::Unknown;
};

// Appends a record to one of a ride's lists. Doubling would copy a long ride's list to a new
// block and write all its pages again at every step (five lists of 36 000 records in a
// 10-hour ride: about a thousand fresh pages and a dozen blocks handed back). Once a list has
// outgrown a few thousand records it is given room for a million at once: that is address
// space, not memory, until the records are written (large blocks are mapped on demand).
template <class Record>
void appendRecord(std::vector<Record>& list, std::type_identity_t<Record> record) {
    constexpr std::size_t kRoomyFrom = 8192, kRoom = std::size_t(1) << 20;
    if (list.size() == list.capacity() && list.size() >= kRoomyFrom)
        list.reserve(std::max(kRoom, list.size() * 2));
    list.push_back(std::move(record));
}
