#pragma once
// One competition (a race against other riders' results), a row of the competition table.
// The competition module is not in this application's module list; the record only travels.
#include <cstdint>
#include <optional>
#include <string>
#include "platform/Value.h"

class Competition {
public:
    // The creation date is the main loop's now.
    Competition();

    // local and server ids (-1 when unset, all bits set in the unsigned fields)
    uint64_t localId() const { return localId_; }
    void setLocalId(uint64_t v) { localId_ = v; }
    uint64_t globalId() const { return globalId_; }
    void setGlobalId(uint64_t v) { globalId_ = v; }
    uint64_t creatorUserId() const { return creatorUserId_; }
    void setCreatorUserId(uint64_t v) { creatorUserId_ = v; }
    int64_t segmentsAttendanceId() const { return segmentsAttendanceId_; }
    void setSegmentsAttendanceId(int64_t v) { segmentsAttendanceId_ = v; }
    int32_t type() const { return type_; }
    void setType(int32_t v) { type_ = v; }
    int32_t sportType() const { return sportType_; }
    void setSportType(int32_t v) { sportType_ = v; }
    int32_t status() const { return status_; }
    void setStatus(int32_t v) { status_ = v; }
    int32_t guiStatus() const { return guiStatus_; }
    void setGuiStatus(int32_t v) { guiStatus_ = v; }
    int32_t localUserId() const { return localUserId_; }
    void setLocalUserId(int32_t v) { localUserId_ = v; }
    bool active() const { return active_; }
    void setActive(bool v) { active_ = v; }
    const std::optional<platform::Date>& startTime() const { return startTime_; }
    void setStartTime(std::optional<platform::Date> v) { startTime_ = std::move(v); }
    const std::optional<platform::Date>& endTime() const { return endTime_; }
    void setEndTime(std::optional<platform::Date> v) { endTime_ = std::move(v); }
    const std::optional<platform::Date>& creationDate() const { return creationDate_; }
    void setCreationDate(std::optional<platform::Date> v) { creationDate_ = std::move(v); }
    const std::string& creatorFullName() const { return creatorFullName_; }
    void setCreatorFullName(std::string v) { creatorFullName_ = std::move(v); }
    // from the ride data it shares with a competition attendance
    int32_t rank() const { return rank_; }
    void setRank(int32_t v) { rank_ = v; }
    int32_t distance() const { return distance_; }
    void setDistance(int32_t v) { distance_ = v; }
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    int32_t elevationGain() const { return elevationGain_; }
    void setElevationGain(int32_t v) { elevationGain_ = v; }
    int32_t elevationLoss() const { return elevationLoss_; }
    void setElevationLoss(int32_t v) { elevationLoss_ = v; }

private:
    uint64_t localId_ = 0;
    uint64_t globalId_ = static_cast<uint64_t>(-1);
    uint64_t creatorUserId_ = 0;
    int64_t segmentsAttendanceId_ = -1;
    int32_t type_ = 1;
    int32_t sportType_ = 19;
    int32_t status_ = 0;
    int32_t guiStatus_ = 0;
    int32_t localUserId_ = 0;
    bool active_ = false;
    std::optional<platform::Date> startTime_{};
    std::optional<platform::Date> endTime_{};
    std::optional<platform::Date> creationDate_{};
    std::string creatorFullName_{};
    int32_t rank_ = 0;
    int32_t distance_ = 0;
    int32_t duration_ = 0;
    int32_t elevationGain_ = 0;
    int32_t elevationLoss_ = 0;
};
