// The download list and the ride details: bodies, how answers are read, and a ride uploaded to
// the stand-in service coming back as it went.
#include <functional>
#include <limits>
#include <ostream>

#include "RideTestSupport.h"
#include "ServerTestSupport.h"
#include "framework/server/KVServerRequestSessionDetails.h"
#include "framework/server/operations/KVServerRequestSyncronizationList.h"
#include "platform/Json.h"

using namespace servertest;
using ridetest::makeRide;
using testsupport::FakeWebService;

namespace {

// Goes straight to sessionForAnswer with no service in between, so the tests see how an answer is
// read and nothing of how it is fetched. The JSON is the ride alone; the runSessions wrapper is
// added here. A value that is no ride, such as [], gives null.
std::shared_ptr<KVSession> readDetails(const char* rideJson) {
    return KVServerRequestSessionDetails().sessionForAnswer(
        platform::Dictionary{{"runSessions", platform::json::parse(rideJson).value()}});
}

// A signed-in user, a log of failed requests and a receiver for the results. The two request
// helpers send through `server`, wait with settle() and hand back what reached the receiver, so a
// test reads like a plain function call.
class RideDownload : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        signIn();
    }
    // The count runs on through a whole test. Tests that provoke failures therefore note it first
    // and expect one more, and tests without failures expect 0 at their end.
    NotificationLog log{{kNotifyRESTRequestFailedWithObject}};
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    KVServerCallback toReceiver() { return KVServerCallback::make(receiver, &Receiver::received); }

    // Clearing the results first makes front() this request's answer and not an earlier one. Null
    // means nothing was delivered, which differs from an empty array, the answer "no rides". The
    // range of 1.5e9 to 1.7e9 seconds takes in the start of makeRide's rides, 1.6e9.
    platform::Value requestList(const std::vector<std::shared_ptr<KVSession>>& known) {
        receiver->results.clear();
        server->requestSyncListForSessionsFromDateToDateTargetAndSelector(known, platform::Date{1.5e9},
                                                                          platform::Date{1.7e9}, toReceiver());
        // EXPECT and not ASSERT: GoogleTest's fatal checks return without a value, so they do not
        // compile in a function that returns one.
        EXPECT_TRUE(settle());
        return receiver->results.empty() ? platform::Value() : receiver->results.front();
    }
    // Asks for positions, heart rate, cadence and speed but not for steps. Null covers a request
    // that delivered nothing, so a test that must tell this from a delivered null also looks at
    // receiver->results. The id is cast to unsigned: pass a positive one.
    std::shared_ptr<KVSession> requestDetails(std::int64_t id) {
        receiver->results.clear();
        server->requestSessionDetailForIncludeGPSIncludeHeartRateIncludeCadenceIncludeSpeedIncludeStepsTargetAndSelector(
            static_cast<std::uint64_t>(id), true, true, true, true, false, toReceiver());
        EXPECT_TRUE(settle());
        return receiver->results.empty() ? nullptr : receiver->results.front().asObject<KVSession>();
    }
};

TEST_F(RideDownload, TheListNamesThePhonesRidesAndTheRange) {
    auto known = makeRide(2);
    known->setGlobalSessionID(5001);
    known->setUpdatedOnServerAt(1'650'000'000'123);
    // Dates hold seconds and go out as whole milliseconds, cut and not rounded: 1.5 becomes
    // "1500", and 1700000000.9999 becomes "1700000000999" where rounding would give ...1000.
    const platform::Value body =
        KVServerRequestSyncronizationList(platform::Date{1.5}, platform::Date{1'700'000'000.9999}, {known}).requestHttpBody();
    // The whole body is compared, so a further key would fail here too. Ids and times travel as
    // strings, also those the ride holds as integers.
    EXPECT_EQ(body, (platform::Value(platform::Dictionary{
                        {"runSessions", platform::Array{platform::Dictionary{{"id", "5001"}, {"lastUpdatedAt", "1650000000123"}}}},
                        {"dateFrom", "1500"},
                        {"dateTo", "1700000000999"}})));

    // Three shapes of answer. A list is passed on as it is, the number 5003 staying a number and
    // "5004" a string; a single value becomes a list of one; a missing key means an empty list,
    // not a failure.
    const std::pair<const char*, platform::Value> answers[] = {
        {R"({"runSessions": [5003, "5004"]})", platform::Array{5003, "5004"}},
        {R"({"runSessions": "5003"})", platform::Array{"5003"}},
        {R"({"other": 1})", platform::Array{}},
    };
    for (const auto& [answer, list] : answers) {
        service.script("POST /runsessions/synclist", FakeWebService::Scripted::answered(200, answer));
        EXPECT_EQ(requestList({}), list) << answer;
    }
}

// Bodies and URL are looked at without sending anything. The five flags stand for positions, heart
// rate, cadence, speed and steps, in that order.
TEST_F(RideDownload, TheDetailsAskForTheTracesWanted) {
    const platform::Value include = platform::Dictionary{{"include", "true"}, {"version", "1"}};
    const platform::Value heartRateOnly = KVServerRequestSessionDetails(77, false, true, false, false, false).requestHttpBody();
    // Compared as a whole: a trace that is not wanted has no key, rather than a key saying
    // "false". Heart rate is asked for with two keys, the trace and the zones.
    EXPECT_EQ(heartRateOnly, (platform::Value(platform::Dictionary{{"includeHeartRateTrace", include},
                                                                    {"includeHeartRateZones", "true"}})));
    const platform::Value all = KVServerRequestSessionDetails(77, true, true, true, true, true).requestHttpBody();
    for (const char* key : {"includeGpsTrace", "includeCadenceTrace", "includeSpeedTrace", "includeStepTrace"})
        EXPECT_EQ(all[key], include) << key;
    // The ride's id is in the path and not in the body.
    EXPECT_EQ(KVServerRequestSessionDetails(77, true, false, false, false, false).requestURL(), "/runsessions/v2/77/details");
}

// One answer with some keys left out on purpose, so that it shows both what is read and what a
// missing key leaves behind: -1 for the maximum heart rate, an empty string for the sensor's
// connection type, no samples for a section without a trace.
TEST_F(RideDownload, TheDetailsAnswerIsReadKeyByKey) {
    auto ride = readDetails(R"({"id": 5009, "wheelCircumference": 2105, "calories": 612, "manual": true,
        "additionalInfoData": {"feelingId": 2, "notes": "Hail"},
        "heartRateData": {"avg": 150, "zones": [{"min": 90}, {"min": 110}, {"min": 130}, {"min": 150, "max": 170}],
                          "sensor": {"vendor": "Acme", "name": "Strap"}},
        "cadenceData": {"zones": [{"min": 50}, {"min": 70}, {"min": 85}, {"min": 100, "max": 125}]},
        "speedData": {"max": 36.0},
        "stepRateData": {"totalSteps": 1200, "stepLength": 80},
        "routeId": 31337})");
    ASSERT_TRUE(ride);
    // The same value RideStorage writes for an uploaded ride: what came from the service does not
    // wait for an upload.
    EXPECT_EQ(ride->transferState(), 0);
    EXPECT_EQ(ride->globalSessionID(), 5009);
    EXPECT_EQ(ride->wheelCircumference(), 2105);  // millimetres, as uploaded
    EXPECT_EQ(ride->kCalOverride(), 612);
    EXPECT_TRUE(ride->manuallyEntered());
    EXPECT_EQ(ride->feeling(), 2);  // the ride's own code, as uploaded
    EXPECT_EQ(ride->weather(), -1);  // not in the answer
    EXPECT_EQ(ride->note(), "Hail");
    EXPECT_EQ(ride->avgHeartRate(), 150);
    EXPECT_EQ(ride->maxHeartRate(), -1);
    EXPECT_EQ(ride->heartRateZoneEnd(), KVSession().heartRateZoneEnd());  // four zones are too few: untouched
    ASSERT_TRUE(ride->heartRateSensorHardwareInfo());
    EXPECT_EQ(ride->heartRateSensorHardwareInfo()->name(), "Strap");
    EXPECT_EQ(ride->heartRateSensorHardwareInfo()->connectionType(), "");
    // Four zones are enough for cadence, where heart rate needs five. The borders are each zone's
    // min and then the last one's max: 50, 70, 85, 100, 125.
    EXPECT_EQ(ride->cadenceZoneBegin(), 50);
    EXPECT_EQ(ride->cadenceZone34(), 100);
    EXPECT_EQ(ride->cadenceZoneEnd(), 125);
    // The service speaks km/h and the ride m/s: 36 / 3.6 = 10.
    EXPECT_FLOAT_EQ(ride->maxSpeedInMeterPerSecond(), 10.0f);
    EXPECT_TRUE(ride->speedArray().empty());
    EXPECT_EQ(ride->stepCount(), 1200);
    EXPECT_EQ(ride->baseStepLength(), 80);
    // A number in the answer, text in the ride. Uploaded route ids need not be numbers, as
    // makeRide's "r-77" shows.
    EXPECT_EQ(ride->globalRouteId(), "31337");
    EXPECT_FALSE(readDetails("[]"));
}

// The figures of a downloaded ride that the screens and totals show.
struct RideFigures {
    // The fields are filled by position, in of() below and in the test's asSent. Adding or moving
    // one means changing both in step, and operator<< with them, or figures of the same type swap
    // places unnoticed.
    float distance, ascent, descent, maxSpeed, temperature;
    std::int32_t duration, kcal, avgHeartRate, maxHeartRate, avgCadence, maxCadence, wheel, steps, stepLength,
        heartRateZoneEnd;
    std::int64_t start, end;
    static RideFigures of(const KVSession& s) {
        return {s.distanceInMeter(),         s.elevationGain(),  s.elevationLoss(), s.maxSpeedInMeterPerSecond(),
                s.temperature(),             s.durationInMilliseconds(), s.kCalOverride(), s.avgHeartRate(),
                s.maxHeartRate(),            s.avgCadence(),     s.maxCadence(),   s.wheelCircumference(),
                s.stepCount(),               s.baseStepLength(), s.heartRateZoneEnd(),
                s.startUnixTimeStampInMilliseconds(), s.endUnixTimeStampInMilliseconds()};
    }
    // Compares floats exactly. This works because the expected figures, such as 20000 m and 10
    // m/s, have exact float values.
    bool operator==(const RideFigures&) const = default;
};

// GoogleTest prints both sides of a failed EXPECT_EQ with this. Without it the message would be a
// dump of bytes, which does not tell which figure is off.
std::ostream& operator<<(std::ostream& o, const RideFigures& f) {
    return o << "distance " << f.distance << ", ascent " << f.ascent << ", descent " << f.descent << ", max speed "
             << f.maxSpeed << ", temperature " << f.temperature << ", duration " << f.duration << ", kcal " << f.kcal
             << ", heart rate " << f.avgHeartRate << "/" << f.maxHeartRate << ", cadence " << f.avgCadence << "/"
             << f.maxCadence << ", wheel " << f.wheel << ", steps " << f.steps << "/" << f.stepLength
             << ", heart-rate zones to " << f.heartRateZoneEnd << ", times " << f.start << "-" << f.end;
}

// The ride with each key of `damage` in place of its own (sections key by key).
platform::Value damaged(platform::Value ride, const platform::Value& damage) {
    // `ride` is a copy, so the caller's ride stays whole for the next case. `damage` has to be a
    // dictionary, as it is dereferenced unchecked; an empty one changes nothing.
    for (const auto& [key, value] : *damage.asDictionary()) {
        platform::Value v = value;
        // Sections are merged one level deep. With {"heartRateData": {"zones": [...]}} the ride
        // keeps its avg of 140 and max of 171 and gets the new zones; replacing the section would
        // lose both and spoil the comparison. Arrays and plain values are replaced whole.
        if (value.isDictionary() && ride[key].isDictionary()) {
            v = ride[key];
            for (const auto& [k, x] : *value.asDictionary()) v.set(k, x);
        }
        ride.set(key, v);
    }
    return ride;
}

// Puts one bad figure, or a few, into a sound ride and fetches it through the service. The bad
// ones have to read as not set, while the others arrive unharmed and the ride itself is still
// delivered.
TEST_F(RideDownload, FiguresNoRideCanHaveReadAsMissing) {
    const platform::Value sound = platform::json::parse(R"({"startTime": 1500000000000, "endTime": 1500003900000,
        "duration": 3600000, "distance": 20000, "elevationGain": 200, "elevationLoss": 190, "sportTypeId": 3,
        "calories": 500, "wheelCircumference": 2105, "additionalInfoData": {"temperature": 18},
        "heartRateData": {"avg": 140, "max": 171, "zones": [{"min": 100}, {"min": 120}, {"min": 140}, {"min": 160},
                                                           {"min": 180, "max": 200}]},
        "cadenceData": {"avg": 85, "max": 120}, "stepRateData": {"totalSteps": 1200, "stepLength": 80},
        "speedData": {"max": 36}})").value();
    // In the order of RideFigures' fields. The 10 is the top speed of 36 km/h in m/s, and the 200
    // before the times is the end of the last heart-rate zone.
    const RideFigures asSent{20000, 200, 190, 10, 18, 3600000, 500, 140, 171, 85, 120, 2105, 1200, 80, 200,
                             1500000000000, 1500003900000};
    struct Case {
        const char* what;
        const char* damage;
        // Turns the figures as sent into those expected after the damage, by giving each spoilt
        // field its "not set" value.
        std::function<void(RideFigures&)> missing;
    };
    // "Not set" differs by field: 0 for distance, duration, climb, top speed, steps and zones, -1
    // for times, calories, heart rate, cadence and wheel, and a constant of its own for
    // temperature. 1e39 is beyond a float's largest value of about 3.4e38, while 1e30 fits and
    // must be refused for its size. An end one hour before the start loses the end and keeps the
    // start.
    const Case cases[] = {
        {"sound", "{}", [](RideFigures&) {}},
        {"a distance beyond a float (Inf)", R"({"distance": 1e39})", [](RideFigures& f) { f.distance = 0; }},
        {"a distance of 1e30", R"({"distance": 1e30})", [](RideFigures& f) { f.distance = 0; }},
        {"a negative distance and duration", R"({"distance": -31100, "duration": -3600000})",
         [](RideFigures& f) { f.distance = 0, f.duration = 0; }},
        {"a duration beyond the ride's field", R"({"duration": 99999999999})", [](RideFigures& f) { f.duration = 0; }},
        {"ascent of 1e30, a negative descent", R"({"elevationGain": 1e30, "elevationLoss": -1})",
         [](RideFigures& f) { f.ascent = 0, f.descent = 0; }},
        {"a top speed beyond a float", R"({"speedData": {"max": 1e39}})", [](RideFigures& f) { f.maxSpeed = 0; }},
        {"a negative top speed", R"({"speedData": {"max": -36}})", [](RideFigures& f) { f.maxSpeed = 0; }},
        {"an end before its start", R"({"endTime": 1499996400000})", [](RideFigures& f) { f.end = -1; }},
        {"times no ride has", R"({"startTime": 99999999999999999, "endTime": -5})",
         [](RideFigures& f) { f.start = -1, f.end = -1; }},
        {"heart rates at the int32 limits", R"({"heartRateData": {"avg": 2147483647, "max": -2147483648}})",
         [](RideFigures& f) { f.avgHeartRate = -1, f.maxHeartRate = -1; }},
        {"calories at the int32 limit", R"({"calories": 2147483647})", [](RideFigures& f) { f.kcal = -1; }},
        {"negative calories", R"({"calories": -5})", [](RideFigures& f) { f.kcal = -1; }},
        {"cadences no crank turns", R"({"cadenceData": {"avg": 300, "max": -1}})",
         [](RideFigures& f) { f.avgCadence = -1, f.maxCadence = -1; }},
        {"a temperature of 1e30", R"({"additionalInfoData": {"temperature": 1e30}})",
         [](RideFigures& f) { f.temperature = kSessionTemperatureNotSet; }},
        {"a negative wheel", R"({"wheelCircumference": -2105})", [](RideFigures& f) { f.wheel = -1; }},
        {"negative steps, a giant step", R"({"stepRateData": {"totalSteps": -5, "stepLength": 1e12}})",
         [](RideFigures& f) { f.steps = 0, f.stepLength = 0; }},
        {"a zone border no heart reaches: no zones",
         R"({"heartRateData": {"zones": [{"min": 100}, {"min": 120}, {"min": 140}, {"min": 160},
                                         {"min": 180, "max": 2147483647}]}})",
         [](RideFigures& f) { f.heartRateZoneEnd = 0; }},
    };
    // Counts up before use, so the cases ask for rides 6001, 6002 and so on, and none can be given
    // the ride of a case before it.
    std::int64_t id = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Value ride = damaged(sound, platform::json::parse(c.damage).value());
        // Set after the damage is done, since details that do not name the ride asked for are
        // refused as a whole.
        ride.set("id", ++id);
        ASSERT_TRUE(service.loadDataJson(platform::Dictionary{{"rides", platform::Array{ride}}}));
        auto back = requestDetails(id);
        ASSERT_TRUE(back);
        // Starting from the full set means each case also checks the figures it did not touch.
        RideFigures expected = asSent;
        c.missing(expected);
        EXPECT_EQ(RideFigures::of(*back), expected);
    }
    // Odd figures are no failed request: nothing was notified in any case.
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);
}

// The id in the answer is missing, negative, zero, another ride's, or no number. Each answer has
// status 200, so the refusal comes from reading the body and not from the transport.
TEST_F(RideDownload, DetailsNotNamingTheRideAskedForAreRefused) {
    for (const char* ride : {R"({"distance": 1200})", R"({"id": -1, "distance": 1200})",
                             R"({"id": 0, "distance": 1200})", R"({"id": 78, "distance": 1200})",
                             R"({"id": "x", "distance": 1200})"}) {
        const std::size_t failures = log.count(kNotifyRESTRequestFailedWithObject);
        service.script("POST /runsessions/v2/77/details",
                       FakeWebService::Scripted::answered(200, std::string(R"({"runSessions": )") + ride + "}"));
        EXPECT_FALSE(requestDetails(77)) << ride;
        // Nothing may reach the receiver at all; requestDetails alone would give null for a
        // delivered null as well.
        EXPECT_TRUE(receiver->results.empty()) << ride;
        EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), failures + 1) << ride;
    }
    // The id may come as a string, as long as it reads as the number asked for.
    service.script("POST /runsessions/v2/77/details",
                   FakeWebService::Scripted::answered(200, R"({"runSessions": {"id": "77", "distance": 1200}})"));
    auto ride = requestDetails(77);
    ASSERT_TRUE(ride);
    EXPECT_EQ(ride->globalSessionID(), 77);
}

TEST_F(RideDownload, AnswersAreSizeCappedMostGenerouslyForRideDetails) {
    // Spaces after a JSON value are still valid JSON, so the padded answers parse well and their
    // size is the one thing that can get them refused.
    const std::string pad(KVServerOperation::kMaxAnswerBytes, ' ');
    service.script("POST /runsessions/synclist",
                   FakeWebService::Scripted::answered(200, R"({"runSessions": [5003]})" + pad));
    const std::size_t failures = log.count(kNotifyRESTRequestFailedWithObject);
    // Null and not [5003]: an answer that is too large is dropped whole instead of being read in
    // part.
    EXPECT_TRUE(requestList({}).isNull());
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), failures + 1);
    EXPECT_EQ(service.requestsTo("/runsessions/synclist").size(), 1u);  // not fetched again

    // A long ride's traces are larger than any other answer.
    service.script("POST /runsessions/v2/77/details",
                   FakeWebService::Scripted::answered(200, R"({"runSessions": {"id": 77}})" + pad));
    // The same padding that sank the list goes through here. The static_assert below holds the two
    // limits in that order at compile time.
    EXPECT_TRUE(requestDetails(77));
    static_assert(KVServerRequestSessionDetails::kMaxDetailsAnswerBytes > KVServerOperation::kMaxAnswerBytes);
}

// Upload, list, details and list again, against the service's own store and with no scripted
// answers. Where the formats round, the comparison allows for just that rounding; the rest has to
// be equal.
TEST_F(RideDownload, ARideComesBackAsItWasUploaded) {
    auto sent = makeRide(180);
    server->requestUploadSessionWithTargetSelector(sent, toReceiver());
    ASSERT_TRUE(settle());
    // Fatal, because front() on an empty list is undefined behaviour. The one result is the id the
    // service gave the ride.
    ASSERT_EQ(receiver->results.size(), 1u);
    const std::int64_t id = receiver->results.front().toInt();

    // With no rides known to the phone, the service names the one just uploaded.
    const platform::Value list = requestList({});
    ASSERT_EQ(list, (platform::Value(platform::Array{id})));
    auto back = requestDetails(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->globalSessionID(), id);
    EXPECT_EQ(back->startUnixTimeStampInMilliseconds(), sent->startUnixTimeStampInMilliseconds());
    EXPECT_EQ(back->endUnixTimeStampInMilliseconds(), sent->endUnixTimeStampInMilliseconds());
    EXPECT_EQ(back->durationInMilliseconds(), sent->durationInMilliseconds());
    EXPECT_EQ(back->pauseInMilliseconds(), sent->pauseInMilliseconds());
    // The body carries whole metres: 6.5 * 180 + 0.4 = 1170.4 is sent and comes back as 1170.
    EXPECT_EQ(back->distanceInMeter(), std::round(sent->distanceInMeter()));
    EXPECT_EQ(back->sportType(), sent->sportType());
    EXPECT_EQ(back->kCalOverride(), sent->kCalOverride());
    EXPECT_EQ(back->upwardInMeter(), sent->upwardInMeter());
    EXPECT_EQ(back->downwardInMeter(), sent->downwardInMeter());
    // Sent in km/h with four decimals and divided again on the way back, so a small difference
    // remains.
    EXPECT_NEAR(back->maxSpeedInMeterPerSecond(), sent->maxSpeedInMeterPerSecond(), 1e-4);
    // makeRide sets no wheel. The figure is the 2.1 m of the settings, added to the body at
    // upload, so there is nothing in `sent` to compare it with.
    EXPECT_EQ(back->wheelCircumference(), 2100);
    // Pointers to getters. The braced list needs them to have one and the same type, so a getter
    // returning another type has to be compared on its own.
    for (auto get : {&KVSession::avgHeartRate, &KVSession::maxHeartRate, &KVSession::avgCadence, &KVSession::maxCadence,
                     &KVSession::heartRateZoneBegin, &KVSession::heartRateZone12, &KVSession::heartRateZone23,
                     &KVSession::heartRateZone34, &KVSession::heartRateZone45, &KVSession::heartRateZoneEnd,
                     &KVSession::cadenceZoneBegin, &KVSession::cadenceZone12, &KVSession::cadenceZone23,
                     &KVSession::cadenceZone34, &KVSession::cadenceZoneEnd, &KVSession::weather, &KVSession::feeling,
                     &KVSession::surface})
        EXPECT_EQ(((*back).*get)(), ((*sent).*get)());
    EXPECT_EQ(back->note(), sent->note());
    EXPECT_EQ(back->temperature(), sent->temperature());
    EXPECT_EQ(back->globalRouteId(), sent->globalRouteId());
    ASSERT_TRUE(back->heartRateSensorHardwareInfo());
    EXPECT_EQ(back->heartRateSensorHardwareInfo()->vendor(), "Acme");

    // Fatal like the three size checks further down: the loops index both rides by the sent one's
    // length.
    ASSERT_EQ(back->locationArray().size(), sent->locationArray().size());
    for (std::size_t i = 0; i < sent->locationArray().size(); ++i) {
        const KVLocation& a = *sent->locationArray()[i];
        const KVLocation& b = *back->locationArray()[i];
        EXPECT_EQ(b.unixTimeStampInMilliseconds(), a.unixTimeStampInMilliseconds());
        EXPECT_EQ(b.latitude(), a.latitude());
        EXPECT_EQ(b.longitude(), a.longitude());
        EXPECT_EQ(b.altitude(), a.altitude());
        EXPECT_EQ(b.sessionDurationInMilliseconds(), a.sessionDurationInMilliseconds());
        // A position's distance is cut to whole metres. makeRide puts positions at even seconds,
        // 13 m apart, so these are whole already.
        EXPECT_EQ(b.distanceInMeter(), std::trunc(a.distanceInMeter()));
        EXPECT_NEAR(b.speedInMeterPerSecond(), a.speedInMeterPerSecond(), 1e-5);
    }
    ASSERT_EQ(back->heartrateArray().size(), sent->heartrateArray().size());
    ASSERT_EQ(back->cadenceArray().size(), sent->cadenceArray().size());
    ASSERT_EQ(back->speedArray().size(), sent->speedArray().size());
    // One index serves three arrays because makeRide adds one heart-rate, cadence and speed sample
    // for each second.
    for (std::size_t i = 0; i < sent->heartrateArray().size(); ++i) {
        EXPECT_EQ(back->heartrateArray()[i]->heartrate(), sent->heartrateArray()[i]->heartrate());
        EXPECT_EQ(back->heartrateArray()[i]->timestamp(), sent->heartrateArray()[i]->timestamp());
        EXPECT_EQ(back->cadenceArray()[i]->totalCrankRevolutions(), sent->cadenceArray()[i]->totalCrankRevolutions());
        EXPECT_NEAR(back->speedArray()[i]->speed(), sent->speedArray()[i]->speed(), 1e-5);
    }

    // Known and unchanged: nothing more to fetch.
    EXPECT_EQ(requestList({back}), platform::Value(platform::Array{}));
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);
}

}  // namespace
