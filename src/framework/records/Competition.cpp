/*
 * Turns the web service's answers into competition, ranking, segment and rider objects, writes
 * their figures as text and judges a ride against them. A competition is built with defaults and
 * then overwritten by setValues, which hands the nested figures to the inherited readSessionData.
 * Segments and rankings are not read there: they are set separately, and the success test and the
 * rank lookup work on whatever has been set by then. Durations come in two units, whole seconds in
 * the session figures and milliseconds in the segments.
 */
#include "framework/records/Competition.h"

#include <cmath>
#include <cstdio>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"

namespace {

constexpr float kFeetPerMeter = 3.28084f;

// The format with its first "%.2f" replaced by the number, then the rest filled.
std::string competitionFill(std::string format, double v, std::initializer_list<KVFormatArg> rest) {
    // The number goes in first, so KVFillFormat gets only the remaining placeholders: "%.2f %@"
    // with 10.0 becomes "10.00 %@" before the unit is filled in.
    const auto at = format.find("%.2f");
    if (at != std::string::npos) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        format.replace(at, 4, buf);
    }
    return KVFillFormat(format, rest);
}

// Milliseconds of the wire as whole seconds, halves away from zero.
int32_t competitionSeconds(const platform::Value& ms) { return static_cast<int32_t>(std::lround(ms.toDouble() * 0.001)); }

std::optional<platform::Date> competitionDate(const platform::Value& ms) {
    // A null stays "no date" instead of turning into a date at zero.
    if (ms.isNull()) return std::nullopt;
    return platform::Date{ms.toDouble() * 0.001};
}

}  // namespace

// A value that is neither an array nor an object gives an empty list, so a caller can loop over
// the result without checking its kind.
std::vector<platform::Value> competitionOneOrMany(const platform::Value& v) {
    if (const auto* a = v.asArray()) return *a;
    if (v.isDictionary()) return {v};
    return {};
}

// CompetitionSessionData

void CompetitionSessionData::readSessionData(const platform::Value& data) {
    // Anything but an object leaves the earlier figures in place; they are not reset to zero.
    if (!data.isDictionary()) return;
    distance_ = static_cast<int32_t>(data["distance"].toInt());
    duration_ = competitionSeconds(data["duration"]);
    elevationGain_ = static_cast<int32_t>(data["elevationGain"].toInt());
    elevationLoss_ = static_cast<int32_t>(data["elevationLoss"].toInt());
}

std::string CompetitionSessionData::labelDecriptionIsMetric(int32_t type, bool metric) const {
    const double miles = KVUnitConverter::meterToMiles(static_cast<float>(distance_));
    switch (type) {
    case 1: {
        const std::string time = KVUnitConverter::mediumStringForTimeInSeconds(duration_);
        // Dividing by 1000.0 rather than 1000 keeps the decimals: 10550 m is shown as 10.55 km.
        return metric ? competitionFill(KVLocalizedString("%.2f km in %@", "Description for a Competition. eg. 10.0 km in 2h 36m."),
                                        distance_ / 1000.0, {time})
                      : competitionFill(KVLocalizedString("%.2f mi in %@", "Description for a Competition. eg. 10.0 mi in 2h 36m."),
                                        miles, {time});
    }
    case 2:
        return metric ? competitionFill("%.2f %@", distance_ / 1000.0, {KVLocalizedString("km", "unit km (kilometer)")})
                      : competitionFill("%.2f %@", miles, {KVLocalizedString("mi", "unit mi (miles)")});
    case 3:
        if (metric)
            return KVFillFormat(KVLocalizedString("%d m up / %d m down", "Description for a Competition. eg. 36 m up / 17 m down"),
                                {elevationGain_, elevationLoss_});
        // Each figure is converted and rounded by itself: 36 m up and 17 m down become 118 ft and
        // 56 ft.
        return KVFillFormat(KVLocalizedString("%d ft up / %d ft down", "Description for a Competition. eg. 36 ft up / 17 ft down"),
                            {static_cast<int>(std::lround(elevationGain_ * kFeetPerMeter)),
                             static_cast<int>(std::lround(elevationLoss_ * kFeetPerMeter))});
    default:
        return KVFillFormat(KVLocalizedString("Unknown CompetitionType: %d", "Unknown CompetitionType: %d"), {type});
    }
}

// CompetitionSegment, RankingItem, User

std::shared_ptr<CompetitionSegment> CompetitionSegment::segmentWithDictionary(const platform::Value& d) {
    auto s = std::make_shared<CompetitionSegment>();
    s->setDistance(static_cast<int32_t>(d["distance"].toInt()));
    // Kept in milliseconds as sent, unlike the session duration, because the success test compares
    // it directly with a ride's milliseconds.
    s->setDuration(static_cast<int32_t>(d["duration"].toInt()));
    s->setElevationGain(static_cast<int32_t>(d["elevationGain"].toInt()));
    s->setElevationLoss(static_cast<int32_t>(d["elevationLoss"].toInt()));
    return s;
}

std::shared_ptr<RankingItem> RankingItem::rankingItemWithDictionary(const platform::Value& d) {
    auto r = std::make_shared<RankingItem>();
    r->setAttendanceId(d["id"].toUInt());
    r->setRank(static_cast<int32_t>(d["rank"].toInt()));
    r->setRunSessionId(d["runSessionId"].toUInt());
    r->setDate(competitionDate(d["date"]));
    // Fills distance, duration and elevation only; the rank was taken from the item itself above
    // and is not touched.
    r->readSessionData(d["sessionData"]);
    r->setUserId(d["user"]["id"].toUInt());
    r->setUserFullName(d["user"]["name"].toString());
    r->setIsOrigin(d["origin"].toBool());
    return r;
}

std::shared_ptr<User> User::userWithDictionary(const platform::Value& d) {
    auto u = std::make_shared<User>();
    u->setUserId(d["id"].toUInt());
    u->setName(d["name"].toString());
    return u;
}

// Competition

Competition::Competition() : creationDate_(platform::Date{platform::MainLoop::main().now()}) {}

Competition::Competition(int32_t globalId) : Competition() {
    // Widening keeps the sign, so -1 becomes a value with all 64 bits set, equal to the unset
    // default, while 7 stays 7.
    globalId_ = static_cast<uint64_t>(static_cast<int64_t>(globalId));
}

std::shared_ptr<Competition> Competition::competitionWithDictionaryLocalUserId(const platform::Value& d,
                                                                              int32_t localUserId) {
    auto c = std::make_shared<Competition>();
    c->setValues(d);
    // Set apart from the answer, since setValues does not touch the local user.
    c->setLocalUserId(localUserId);
    return c;
}

// Can also refresh an existing object: local ids, segments, rankings and the display status keep
// their values.
void Competition::setValues(const platform::Value& d) {
    globalId_ = d["id"].toUInt();
    status_ = static_cast<int32_t>(d["statusId"].toInt());
    creatorFullName_ = d["creator"]["name"].toString();
    creatorUserId_ = d["creator"]["id"].toUInt();
    // Replaces the "now" set by the constructor, and a null date leaves the competition without
    // one.
    creationDate_ = competitionDate(d["creationDate"]);
    setRank(static_cast<int32_t>(d["rank"].toInt()));
    sportType_ = static_cast<int32_t>(d["sportTypeId"].toInt());
    type_ = static_cast<int32_t>(d["competitionType"]["id"].toInt());
    readSessionData(d["sessionData"]);
}

bool Competition::isFinishedWithSession(const KVSession& session) const {
    // Reaching exactly the set distance counts as finished.
    return type_ == 1 && session.distanceInMeter() >= static_cast<float>(distance());
}

// Compares times only and does not look at the distance covered, so the answer has meaning only
// for a ride that isFinishedWithSession accepts. An equal time counts as success.
bool Competition::hasFinishedSuccessfullyWithSession(const KVSession& session) const {
    if (type_ != 1) return false;
    const int64_t rideMs = session.durationInMilliseconds();
    // The last segment must be the opponent's finish, as its duration is taken as the time to
    // beat. It is preferred for its precision: against an opponent's 600400 ms a ride of 600300 ms
    // succeeds, but against the rounded 600 s it would not.
    if (!segments_.empty() && segments_.back()) return rideMs <= segments_.back()->duration();
    // Widened before multiplying, because a 32-bit product would overflow above 2147483 seconds.
    return rideMs <= static_cast<int64_t>(duration()) * 1000;
}

int32_t Competition::rankOfSession(uint64_t runSessionId) const {
    // Null entries are skipped, and if a ride is listed twice the first entry decides.
    for (const auto& r : rankings_)
        if (r && r->runSessionId() == runSessionId) return r->rank();
    return -1;
}

std::string Competition::description() const {
    char buf[512];
    // The text is cut at 511 characters, so a very long creator name can push out the figures
    // after it.
    std::snprintf(buf, sizeof buf,
                  "CompetidionId: %llu, SportType: %d, Rank: %d, Creator Name: %s (id = %llu), Duration: %d, "
                  "Distance: %d, Elevation: %d/%d, Lap Segments: %d",
                  static_cast<unsigned long long>(globalId_), sportType_, rank(), creatorFullName_.c_str(),
                  static_cast<unsigned long long>(creatorUserId_), duration(), distance(), elevationGain(),
                  elevationLoss(), static_cast<int>(segments_.size()));
    return buf;
}
