#pragma once
// A race of a ride against an earlier ride of the same course (the "ghost"), with the readers of
// the web service's answers: the competition, the opponent's progress as segments, the ranking
// of the attending rides and the riders. A row of the competition table; the competition module
// is not in this application's module list.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "platform/Value.h"

class KVSession;

// The figures of one attending ride.
class CompetitionSessionData {
public:
    virtual ~CompetitionSessionData() = default;
    int32_t rank() const { return rank_; }
    void setRank(int32_t v) { rank_ = v; }
    // metres
    int32_t distance() const { return distance_; }
    void setDistance(int32_t v) { distance_ = v; }
    // seconds (the wire sends milliseconds)
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    int32_t elevationGain() const { return elevationGain_; }
    void setElevationGain(int32_t v) { elevationGain_ = v; }
    int32_t elevationLoss() const { return elevationLoss_; }
    void setElevationLoss(int32_t v) { elevationLoss_ = v; }

    // One line: "10.00 km in 2h 36m" (type 1), "10.00 km" (2), "36 m up / 17 m down" (3).
    std::string labelDecriptionIsMetric(int32_t type, bool metric) const;
    // "sessionData" of an answer: its figures, the duration rounded to whole seconds.
    void readSessionData(const platform::Value& data);

private:
    int32_t rank_ = 0;
    int32_t distance_ = 0;
    int32_t duration_ = 0;
    int32_t elevationGain_ = 0;
    int32_t elevationLoss_ = 0;
};

// One point of the opponent ride's progress, from its start.
class CompetitionSegment {
public:
    static std::shared_ptr<CompetitionSegment> segmentWithDictionary(const platform::Value& d);
    int32_t distance() const { return distance_; }
    void setDistance(int32_t v) { distance_ = v; }
    // milliseconds
    int32_t duration() const { return duration_; }
    void setDuration(int32_t v) { duration_ = v; }
    int32_t elevationGain() const { return elevationGain_; }
    void setElevationGain(int32_t v) { elevationGain_ = v; }
    int32_t elevationLoss() const { return elevationLoss_; }
    void setElevationLoss(int32_t v) { elevationLoss_ = v; }

private:
    int32_t distance_ = 0;
    int32_t duration_ = 0;
    int32_t elevationGain_ = 0;
    int32_t elevationLoss_ = 0;
};

// One attendance of a competition.
class RankingItem : public CompetitionSessionData {
public:
    static std::shared_ptr<RankingItem> rankingItemWithDictionary(const platform::Value& d);
    uint64_t attendanceId() const { return attendanceId_; }
    void setAttendanceId(uint64_t v) { attendanceId_ = v; }
    uint64_t userId() const { return userId_; }
    void setUserId(uint64_t v) { userId_ = v; }
    const std::string& userFullName() const { return userFullName_; }
    void setUserFullName(std::string v) { userFullName_ = std::move(v); }
    uint64_t runSessionId() const { return runSessionId_; }
    void setRunSessionId(uint64_t v) { runSessionId_ = v; }
    const std::optional<platform::Date>& date() const { return date_; }
    void setDate(std::optional<platform::Date> v) { date_ = v; }
    bool isOrigin() const { return isOrigin_; }
    void setIsOrigin(bool v) { isOrigin_ = v; }

private:
    uint64_t attendanceId_ = 0;
    uint64_t userId_ = 0;
    std::string userFullName_;
    uint64_t runSessionId_ = 0;
    std::optional<platform::Date> date_;
    bool isOrigin_ = false;
};

// A rider of the service: an attendee, a friend, an invited user.
class User {
public:
    static std::shared_ptr<User> userWithDictionary(const platform::Value& d);
    uint64_t userId() const { return userId_; }
    void setUserId(uint64_t v) { userId_ = v; }
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }

private:
    uint64_t userId_ = 0;
    std::string name_;
};

// Every element of a value that is one object or an array of them ("one or many").
std::vector<platform::Value> competitionOneOrMany(const platform::Value& v);

class Competition : public CompetitionSessionData {
public:
    // The creation date is the main loop's now.
    Competition();
    // A competition with the given server id (a 32-bit id widened with its sign).
    explicit Competition(int32_t globalId);
    static std::shared_ptr<Competition> competitionWithDictionaryLocalUserId(const platform::Value& d,
                                                                            int32_t localUserId);
    // The reader of the service's competition object, key by key.
    void setValues(const platform::Value& d);
    // A distance race (type 1) whose distance the ride has covered.
    bool isFinishedWithSession(const KVSession& session) const;
    // A distance race the ride was not slower in than the opponent.
    bool hasFinishedSuccessfullyWithSession(const KVSession& session) const;
    // The rank of that ride in the ranking, or -1.
    int32_t rankOfSession(uint64_t runSessionId) const;
    std::string labelDecription(bool metric) const { return labelDecriptionIsMetric(type_, metric); }
    std::string description() const;

    // The opponent's progress, starting with an all-zero segment.
    const std::vector<std::shared_ptr<CompetitionSegment>>& segments() const { return segments_; }
    void setSegments(std::vector<std::shared_ptr<CompetitionSegment>> v) { segments_ = std::move(v); }
    const std::vector<std::shared_ptr<RankingItem>>& rankings() const { return rankings_; }
    void setRankings(std::vector<std::shared_ptr<RankingItem>> v) { rankings_ = std::move(v); }
    const platform::Array& locations() const { return locations_; }
    void setLocations(platform::Array v) { locations_ = std::move(v); }
    bool hidden() const { return hidden_; }
    void setHidden(bool v) { hidden_ = v; }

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
    std::vector<std::shared_ptr<CompetitionSegment>> segments_{};
    std::vector<std::shared_ptr<RankingItem>> rankings_{};
    platform::Array locations_{};
    bool hidden_ = false;
};

// Competitions by server id.
using CompetitionDictionary = std::map<uint64_t, std::shared_ptr<Competition>>;
