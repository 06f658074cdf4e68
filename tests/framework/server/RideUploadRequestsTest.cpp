// The ride, manual-ride, additional-information, heart-rate, photo and body-weight uploads:
// their bodies, what the stand-in service reads of them, retries and failed answers.
#include <functional>

#include "RideTestSupport.h"
#include "ServerTestSupport.h"
#include "framework/records/KVTrainingDay.h"
#include "framework/server/operations/KVServerRequestAdditionalSessionInformation.h"
#include "framework/server/operations/KVServerRequestUploadBodyMeasurements.h"
#include "framework/server/operations/KVServerRequestUploadManualSession.h"
#include "framework/server/operations/KVServerRequestUploadSession.h"
#include "support/webservice/ServiceTraceBlocks.h"

using namespace servertest;
using ridetest::makeRide;
using testsupport::FakeWebService;

namespace {

// The body without a request or a service, for the tests that only look at its keys.
platform::Value uploadBody(const std::shared_ptr<KVSession>& ride) {
    return KVServerRequestUploadSession::bodyForSession(ride);
}

// A signed-in user whose storage is a RideStorage. `rides` and `storage` are one object, so a test
// can prepare rides and photos before an upload and look afterwards at what was written back.
class RideUpload : public ServerTest {
protected:
    void SetUp() override {
        // Comes before the base class's SetUp, so that the storage is in place when that runs.
        // `rides` exists by then, as member initialisers run before SetUp.
        storage = rides;
        ServerTest::SetUp();
        signIn();
    }
    std::shared_ptr<ridetest::RideStorage> rides = std::make_shared<ridetest::RideStorage>();
    NotificationLog log{{kNotifyRESTRequestFailedWithObject}};
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
    KVServerCallback toReceiver() { return KVServerCallback::make(receiver, &Receiver::received); }
    std::size_t storedRides() {
        return service.withStore([](FakeWebService::Store& s) { return s.rides.size(); });
    }
    // The ride as the service holds it: the keys of the body and, for an uploaded recording, what
    // it read from the traces under "decoded".
    platform::Value storedRide(std::int64_t id) {
        return service.withStore([&](FakeWebService::Store& s) { return s.rides[id]; });
    }
    // In the order the service received them, so a test can check what went before and after its
    // request.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (auto& r : service.requests()) out.push_back(r.path);
        return out;
    }
};

TEST_F(RideUpload, TheBodyCarriesTheFiguresInTheServicesFormats) {
    auto ride = makeRide(120);
    const platform::Value b = uploadBody(ride);
    // Numbers go as strings. The pause follows from the others: 150000 ms between start and end
    // less 120000 ms of riding. Distance and climb are rounded to whole metres, 780.4 to 780 and
    // 42.6 to 43.
    const platform::Value expected = platform::Dictionary{
        {"startTime", "1600000000000"}, {"endTime", "1600000150000"}, {"duration", "120000"},
        {"distance", "780"},            {"sportTypeId", "3"},         {"pause", "30000"},
        {"calories", "321"},            {"elevationGain", "43"},      {"elevationLoss", "17"},
        {"wheelCircumference", "2100"},  // the setting's 2.1 m: rounded, not cut to 2099
        {"routeId", "r-77"}};
    // Compared key by key, since the body also has the sections looked at below.
    for (const auto& [key, value] : *expected.asDictionary()) EXPECT_EQ(b[key], value) << key;
    // Keys for things this ride lacks: a server id, steps, grade statistics, a workout. They are
    // left out, not sent empty.
    for (const char* absent : {"oldSessionId", "stepRateData", "gradientData", "elevationData", "training"})
        EXPECT_FALSE(b.contains(absent)) << absent;

    // The section gives the first position as text with seven decimals, next to the number of
    // positions in the trace: one every 2 s, both ends included, makes 61.
    const platform::Value& gps = b["gpsData"];
    EXPECT_EQ(gps["count"], "61");
    EXPECT_EQ(gps["version"], "1");
    EXPECT_EQ(gps["latitude"], "52.3750000");
    EXPECT_EQ(gps["longitude"], "4.8750000");
    // base64 with a line feed after every 76 characters
    const std::string trace = gps["trace"].toString();
    // 76 characters and the line feed make 77, so the feeds stand at 76, 153, 230 and so on.
    for (std::size_t at = 76; at < trace.size(); at += 77) EXPECT_EQ(trace[at], '\n') << at;

    const platform::Value& hr = b["heartRateData"];
    EXPECT_EQ(hr["avg"], "141");
    EXPECT_EQ(hr["max"], "178");
    EXPECT_EQ(hr["count"], "121");
    EXPECT_EQ(hr["sensor"], (platform::Value(platform::Dictionary{{"vendor", "Acme"}, {"name", "Chest strap"},
                                                                  {"firmwareVersion", "2.1"}})));
    // A zone's max is one below the next zone's min, so that no heart rate falls into two zones:
    // the borders 100 and 120 give 100 to 119. The last zone keeps its end of 200.
    const std::pair<const char*, const char*> bounds[] = {{"100", "119"}, {"120", "139"}, {"140", "159"},
                                                          {"160", "179"}, {"180", "200"}};
    // The five zones and one entry for the time outside them. The size check is fatal because the
    // loop and the lines after it index the list.
    ASSERT_EQ(hr["zones"].size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(hr["zones"].at(i)["name"], "zone" + std::to_string(i + 1));
        EXPECT_EQ(hr["zones"].at(i)["min"], bounds[i].first);
        EXPECT_EQ(hr["zones"].at(i)["max"], bounds[i].second);
    }
    // It has no bounds to send, just its name and the time spent there.
    const platform::Value& outside = hr["zones"].at(5);
    EXPECT_EQ(outside["name"], "nozone");
    EXPECT_FALSE(outside.contains("min"));
    EXPECT_TRUE(outside["duration"].isString());

    const platform::Value& cadence = b["cadenceData"];
    EXPECT_EQ(cadence["totalCrankRevolutions"], "172");
    // Four zones and the one outside. Zone 3 runs from 90 to 104, one below the border at 105, and
    // zone 4 keeps the end of 130.
    ASSERT_EQ(cadence["zones"].size(), 5u);
    EXPECT_EQ(cadence["zones"].at(3)["max"], "130");
    EXPECT_EQ(cadence["zones"].at(2)["max"], "104");

    const platform::Value& speed = b["speedData"];
    // In km/h with four decimals: 9.87 * 3.6 = 35.532.
    EXPECT_EQ(speed["max"], "35.5320");
    EXPECT_EQ(speed["count"], "121");

    // Unlike the figures above, these go as numbers. A feeling of 0 is sent, as it is an answer
    // and not a gap.
    EXPECT_EQ(b["additionalInfoData"], (platform::Value(platform::Dictionary{{"weatherId", 2},
                                                                            {"feelingId", 0},
                                                                            {"surfaceId", 4},
                                                                            {"notes", "Windy along the dyke"},
                                                                            {"temperature", -5.5}})));
}

// Each case changes one thing about a ride of 20 s and looks at the keys it affects. A new case
// needs a name, a change and a check.
TEST_F(RideUpload, KeysAreLeftOutOrSentAsTheRideSays) {
    struct Case {
        const char* what;
        std::function<void(KVSession&)> change;
        std::function<void(const platform::Value&)> check;
    };
    const Case cases[] = {
        {"no positions", [](KVSession& s) { s.setLocationArray({}); },
         [](const platform::Value& b) { EXPECT_FALSE(b.contains("gpsData")); }},
        {"no heart rate at all",
         [](KVSession& s) {
             // Samples, both figures and the sensor go together here. The next case shows that
             // samples alone keep the section alive.
             s.setHeartrateArray({});
             s.setAvgHeartRate(-1);
             s.setMaxHeartRate(-1);
             s.setHeartRateSensorHardwareInfo(nullptr);
         },
         [](const platform::Value& b) { EXPECT_FALSE(b.contains("heartRateData")); }},
        {"samples without an average",
         [](KVSession& s) { s.setAvgHeartRate(-1); },
         [](const platform::Value& b) {
             // A figure that is not set (-1) loses its key, while the trace and the zones, which
             // come from the samples, stay.
             EXPECT_FALSE(b["heartRateData"].contains("avg"));
             EXPECT_TRUE(b["heartRateData"].contains("trace"));
             EXPECT_TRUE(b["heartRateData"].contains("zones"));
         }},
        {"no wheel speed samples",
         [](KVSession& s) { s.setSpeedArray({}); },
         [](const platform::Value& b) {
             EXPECT_EQ(b["speedData"].size(), 2u);  // avg and max, always
             EXPECT_TRUE(b["speedData"].contains("avg"));
         }},
        {"on the service already", [](KVSession& s) { s.setGlobalSessionID(5123); },
         [](const platform::Value& b) { EXPECT_EQ(b["oldSessionId"], "5123"); }},
        {"no temperature", [](KVSession& s) { s.setTemperature(kSessionTemperatureNotSet); },
         [](const platform::Value& b) { EXPECT_FALSE(b["additionalInfoData"].contains("temperature")); }},
        {"a training-plan workout",
         [](KVSession& s) {
             // The three ids differ, so that two of them swapped in the body would show.
             auto w = std::make_shared<Workout>();
             w->setWorkoutReferenceId(11);
             w->setTrainingDayReferenceId(22);
             w->setTrainingPlanReferenceId(33);
             s.setWorkout(w);
         },
         [](const platform::Value& b) {
             EXPECT_EQ(b["training"], (platform::Value(platform::Dictionary{
                                          {"activityReferenceId", "11"}, {"dayReferenceId", "22"}, {"trainingPlanReferenceId", "33"}})));
         }},
        {"grade statistics",
         [](KVSession& s) {
             // The uphill zone gets full statistics, the flat one a distance and the downhill one
             // nothing, which makes three different outcomes in one body.
             auto g = std::make_shared<KVFGradeData>();
             auto& up = g->upwardZone();
             up.setAverage(3.5f), up.setMin(2.1f), up.setMax(7.25f), up.setDistance(800), up.setDuration(240000);
             g->flatZone().setDistance(1200);
             s.setGradeData(g);
         },
         [](const platform::Value& b) {
             const platform::Value& g = b["gradientData"];
             // 3.5 and 7.25 have exact float values and survive the step to double unchanged; a
             // figure like 2.1 would need a tolerance.
             EXPECT_EQ(g["avgUp"], 3.5);
             EXPECT_EQ(g["maxUp"], 7.25);
             EXPECT_FALSE(g.contains("avgDown"));  // the downhill zone is not valid
             // The order in the list is downhill, uphill, flat, so the names do not follow the
             // index: zone3 is at 1 and zone2 at 2.
             ASSERT_EQ(g["zones"].size(), 3u);
             const platform::Value& z1 = g["zones"].at(0);
             const platform::Value& z3 = g["zones"].at(1);
             const platform::Value& z2 = g["zones"].at(2);
             EXPECT_EQ(z1["name"], "zone1");
             // Downhill the numbers run away from zero: min is the gentle end at -2 and max the
             // steep one at -90, although it is the smaller number.
             EXPECT_EQ(z1["min"], -2.0);
             EXPECT_EQ(z1["max"], -90.0);
             EXPECT_EQ(z3["name"], "zone3");
             EXPECT_EQ(z3["max"], 90.0);
             EXPECT_EQ(z3["duration"], 240000);
             EXPECT_EQ(z2["name"], "zone2");
             EXPECT_EQ(z2["distance"], 1200.0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new ride for each case, because the changes are made in place and would otherwise add
        // up.
        auto ride = makeRide(20);
        c.change(*ride);
        c.check(uploadBody(ride));
    }

    // The wheel: whole millimetres of the setting, none for 0.
    const std::pair<float, const char*> wheels[] = {{2.105f, "2105"}, {2.1f, "2100"}, {1.5f, "1500"}, {0.0f, nullptr}};
    for (const auto& [metres, sent] : wheels) {
        // The wheel is taken from the settings when the body is built, not from the ride, so a new
        // ride alone would not change it.
        settings->setWheelCircumferenceInMeter(metres);
        const platform::Value b = uploadBody(makeRide(4));
        // A null in the table stands for "no key": a wheel of 0 is not sent as "0".
        if (sent) EXPECT_EQ(b["wheelCircumference"], sent) << metres;
        else EXPECT_FALSE(b.contains("wheelCircumference"));
    }
}

// Uploads a ride and compares the service's reading of the compressed traces, record by record,
// with the samples that went in. A change in a field's unit, order or rounding shows here.
TEST_F(RideUpload, TheServiceReadsTheRideFieldByField) {
    auto ride = makeRide(90);
    server->requestUploadSessionWithTargetSelector(ride, toReceiver());
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 1u);
    const std::int64_t id = receiver->results.front().toInt();
    ASSERT_GT(id, 0);
    const platform::Value kept = storedRide(id);
    // toInt() because the service keeps the body's strings as they came.
    EXPECT_EQ(kept["startTime"].toInt(), ride->startUnixTimeStampInMilliseconds());
    EXPECT_EQ(kept["duration"].toInt(), ride->durationInMilliseconds());
    const platform::Value& decoded = kept["decoded"];

    const auto& points = ride->locationArray();
    ASSERT_EQ(decoded["positions"].size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const platform::Value& r = decoded["positions"].at(i);
        const KVLocation& p = *points[i];
        // Fatal: if the records are out of step, the first wrong time ends the test instead of
        // each field of each later position failing.
        ASSERT_EQ(r["time"].toInt(), p.unixTimeStampInMilliseconds()) << i;
        // Compared without tolerance: coordinates and height have to arrive with the full value of
        // the float.
        EXPECT_EQ(r["latitude"].toDouble(), static_cast<double>(p.latitude())) << i;
        EXPECT_EQ(r["longitude"].toDouble(), static_cast<double>(p.longitude())) << i;
        EXPECT_EQ(r["altitude"].toDouble(), static_cast<double>(p.altitude())) << i;
        EXPECT_EQ(r["hAccuracy"].toInt(), std::lround(p.h_accuracy())) << i;
        EXPECT_EQ(r["vAccuracy"].toInt(), 8) << i;
        // Speeds travel in km/h, 6.5 m/s as 23.4. The factor does not come out exactly in binary,
        // hence the tolerance.
        EXPECT_NEAR(r["speedKmh"].toDouble(), p.speedInMeterPerSecond() * 3.6, 1e-5) << i;
        EXPECT_EQ(r["duration"].toInt(), p.sessionDurationInMilliseconds()) << i;
        // Cut to whole metres, where the heart-rate records below round theirs.
        EXPECT_EQ(r["distance"].toInt(), static_cast<std::int64_t>(p.distanceInMeter())) << i;
        EXPECT_EQ(r["ascent"].toInt(), std::lround(p.elevationGain())) << i;
        EXPECT_EQ(r["descent"].toInt(), std::lround(p.elevationLoss())) << i;
    }
    const auto& hr = ride->heartrateArray();
    ASSERT_EQ(decoded["heartRate"].size(), hr.size());
    for (std::size_t i = 0; i < hr.size(); ++i) {
        const platform::Value& r = decoded["heartRate"].at(i);
        EXPECT_EQ(r["time"].toInt(), hr[i]->timestamp().milliseconds()) << i;
        EXPECT_EQ(r["heartRate"].toInt(), hr[i]->heartrate()) << i;
        // Signal strength goes as whole percent: 0.9 is 90 here, 1.0 is 100 for cadence and 0.75
        // is 75 for speed.
        EXPECT_EQ(r["signal"].toInt(), 90) << i;
        EXPECT_EQ(r["duration"].toInt(), hr[i]->duration()) << i;
        // Rounded, with halves away from zero: the sample at second 1 lies at 6.5 m and is sent as
        // 7.
        EXPECT_EQ(r["distance"].toInt(), std::lround(hr[i]->distance())) << i;
    }
    const auto& cad = ride->cadenceArray();
    ASSERT_EQ(decoded["cadence"].size(), cad.size());
    for (std::size_t i = 0; i < cad.size(); ++i) {
        const platform::Value& r = decoded["cadence"].at(i);
        EXPECT_EQ(r["cadence"].toInt(), cad[i]->cadence()) << i;
        EXPECT_EQ(r["crankRevolutions"].toInt(), cad[i]->totalCrankRevolutions()) << i;
        EXPECT_EQ(r["signal"].toInt(), 100) << i;
    }
    const auto& speed = ride->speedArray();
    ASSERT_EQ(decoded["speed"].size(), speed.size());
    // One record stands for the rest, because makeRide gives each speed sample the same speed,
    // source and signal.
    EXPECT_NEAR(decoded["speed"].at(5)["speedKmh"].toDouble(), 6.5 * 3.6, 1e-5);
    EXPECT_EQ(decoded["speed"].at(5)["sourceType"].toInt(), 2);
    EXPECT_EQ(decoded["speed"].at(5)["signal"].toInt(), 75);
}

// From the phone a lost request and a lost answer look alike, so it sends again in both cases. In
// the second the service has the ride already and must not keep it twice.
TEST_F(RideUpload, ADroppedConnectionIsRetriedAndTheRideKeptOnce) {
    struct Case {
        const char* what;
        FakeWebService::Scripted script;
    } cases[] = {{"dropped before the service read it", FakeWebService::Scripted::dropped()},
                 {"kept by the service, the answer lost", FakeWebService::Scripted::handledThenDropped()}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rides, requests and results are cleared for each case, since the checks below count from
        // zero.
        service.withStore([](FakeWebService::Store& s) { s.rides.clear(); });
        service.clearRequests();
        receiver->results.clear();
        service.script("POST /runsessions/v2/upload", c.script);
        server->requestUploadSessionWithTargetSelector(makeRide(600), toReceiver());
        ASSERT_TRUE(settle());
        const auto tries = service.requestsTo("/runsessions/v2/upload");
        // The scripted drop takes the first try and the service answers the second in the normal
        // way.
        ASSERT_EQ(tries.size(), 2u);
        // The same compressed bytes both times.
        EXPECT_EQ(tries[0].header("Content-Encoding"), "deflate");
        EXPECT_GT(tries[0].contentLength, 0);
        EXPECT_EQ(tries[0].contentLength, tries[1].contentLength);
        ASSERT_EQ(receiver->results.size(), 1u);
        // Also 1 after the lost answer: the second try ends at the ride already kept, and the id
        // delivered leads to it.
        EXPECT_EQ(storedRides(), 1u);
        EXPECT_EQ(storedRide(receiver->results.front().toInt())["startTime"].toInt(), 1'600'000'000'000);
        // A drop that the retry made good is not reported as a failure.
        EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);
    }
}

// The status is 200 each time, but without a positive id the ride cannot be found on the service
// again. A missing id, zero, a negative one, a word and a body that is no JSON all have to end as
// failed requests.
TEST_F(RideUpload, AnAnswerWithoutAServerIdIsAFailure) {
    const char* answers[] = {"{}", R"({"runSessionId": 0})", R"({"runSessionId": -4})", R"({"runSessionId": "soon"})",
                             "not json"};
    std::size_t failures = 0;
    for (const char* answer : answers) {
        service.script("POST /runsessions/v2/upload", FakeWebService::Scripted::answered(200, answer));
        server->requestUploadSessionWithTargetSelector(makeRide(10), toReceiver());
        ASSERT_TRUE(settle());
        // The log is not cleared between the answers, so the expected count grows with them:
        // exactly one notification for each.
        EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), ++failures) << answer;
    }
    // Looked at once after the loop, because results pile up in the receiver: empty here means
    // that none of the answers was delivered.
    EXPECT_TRUE(receiver->results.empty());
    // A manual ride likewise.
    service.script("POST /runsessions/uploadManual", FakeWebService::Scripted::answered(200, "{}"));
    server->requestUploadManualSessionWithTargetSelector(makeRide(10), toReceiver());
    ASSERT_TRUE(settle());
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), ++failures);
    EXPECT_TRUE(receiver->results.empty());
}

TEST_F(RideUpload, AManualRideSendsItsFiguresAndAdditionalInformation) {
    // A length of 0 still leaves one sample of each sensor. The positions are taken out, and
    // duration and distance are set as if typed in by hand.
    auto ride = makeRide(0);
    ride->setManuallyEntered(true);
    ride->setLocationArray({});
    ride->setDurationInMilliseconds(3'600'000);
    ride->setDistanceInMeter(25'400.6f);
    // -1 is "not set", so the key has to be missing below while the average cadence is sent.
    ride->setMaxCadence(-1);
    const platform::Value b = KVServerRequestUploadManualSession(ride).requestHttpBody();
    // A manual ride names an old id even when it has none, where a recorded ride leaves the key
    // out.
    EXPECT_EQ(b["oldSessionId"], "0");  // never uploaded
    EXPECT_EQ(b["duration"], "3600000");
    // Rounded like a recorded ride's: 25400.6 goes as "25401".
    EXPECT_EQ(b["distance"], "25401");
    EXPECT_EQ(b["calories"], "321");
    const platform::Value& info = b["additionalInfoData"];
    // Heart rate and cadence go with the additional information here, as strings, while weather
    // and temperature next to them are numbers.
    EXPECT_EQ(info["pulseAvg"], "141");
    EXPECT_EQ(info["cadenceAvg"], "86");
    EXPECT_FALSE(info.contains("cadenceMax"));
    EXPECT_EQ(info["weatherId"], 2);
    EXPECT_EQ(info["temperature"], -5.5);

    server->requestUploadManualSessionWithTargetSelector(ride, toReceiver());
    ASSERT_TRUE(settle());
    ASSERT_EQ(receiver->results.size(), 1u);
    const platform::Value kept = storedRide(receiver->results.front().toInt());
    EXPECT_TRUE(kept["manual"].toBool());
    // Sent as pulseAvg and kept under heartRateData, the section a recorded ride uses.
    EXPECT_EQ(kept["heartRateData"]["avg"], 141);
}

TEST_F(RideUpload, AdditionalInformationIsSentOnlyWhenThereIsSome) {
    auto bare = std::make_shared<KVSession>();
    // With a server id the ride could be addressed, so the refusal can only come from its having
    // nothing to tell.
    bare->setGlobalSessionID(5001);
    EXPECT_FALSE(server->requestAdditionalSessionInfoTargetAndSelector(bare, toReceiver()));
    // The false return also means that nothing was queued.
    EXPECT_EQ(server->operationCount(), 0u);

    // The service needs a ride to attach the information to, so one is uploaded first and its id
    // given to a second ride with other values.
    server->requestUploadSessionWithTargetSelector(makeRide(10), toReceiver());
    ASSERT_TRUE(settle());
    auto ride = makeRide(10);
    ride->setGlobalSessionID(receiver->results.at(0).toInt());
    ride->setFeeling(3);
    // An empty note counts as no note, and its key is left out.
    ride->setNote("");
    ride->setMaxCadence(-1);
    EXPECT_TRUE(server->requestAdditionalSessionInfoTargetAndSelector(ride, toReceiver()));
    ASSERT_TRUE(settle());
    const auto sent = service.requestsTo("/runsessions/" + std::to_string(ride->globalSessionID()) + "/additionalInfo");
    ASSERT_EQ(sent.size(), 1u);
    const platform::Value b = sent.front().json();
    EXPECT_EQ(b["feelingId"], 3);
    // A number in this body, where the manual ride's body has the string "141".
    EXPECT_EQ(b["pulseAvg"], 141);
    EXPECT_EQ(b["cadenceAvg"], 86.0);
    EXPECT_FALSE(b.contains("notes"));
    EXPECT_FALSE(b.contains("cadenceMax"));
    // The feeling of 0 from the upload has been replaced by the 3 sent now.
    EXPECT_EQ(storedRide(ride->globalSessionID())["additionalInfoData"]["feelingId"], 3);
}

TEST_F(RideUpload, TheHeartRateTraceGoesAloneAndUncompressed) {
    server->requestUploadSessionWithTargetSelector(makeRide(10), toReceiver());
    ASSERT_TRUE(settle());
    // Longer than the 10 s ride on the service and sent under that ride's id, so the trace found
    // below has to come from this request and not from the first upload.
    auto ride = makeRide(300);
    ride->setGlobalSessionID(receiver->results.at(0).toInt());
    server->requestUploadHeartrateTraceTargetAndSelector(ride, toReceiver());
    ASSERT_TRUE(settle());
    const auto sent = service.requestsTo("/runsessions/" + std::to_string(ride->globalSessionID()) + "/heartrate");
    ASSERT_EQ(sent.size(), 1u);
    // No encoding header, while a ride's upload says "deflate". The length below is therefore that
    // of the plain JSON.
    EXPECT_EQ(sent.front().header("Content-Encoding"), "");
    EXPECT_EQ(sent.front().header("Content-Type"), "application/json");
    EXPECT_EQ(sent.front().contentLength, static_cast<long>(sent.front().body.size()));
    const platform::Value b = sent.front().json();
    EXPECT_EQ(b["avgHeartRate"], 141);
    // The trace is unpacked with the service's own reader: one record for each second from 0 to
    // 300.
    EXPECT_EQ(testsupport::servicetrace::decode(testsupport::servicetrace::Kind::HeartRate, b["heartRateTrace"].toString())
                  .size(),
              301u);
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 0u);
}

// Compares the complete form, so the order of the fields, the quotes and each line end count. The
// photo's bytes must come through unchanged.
TEST_F(RideUpload, APhotoGoesAsTheFormByteForByte) {
    // The photo knows the ride by its local id 7; the form has to name the server's id, 5005.
    rides->addRide(7, 5005);
    // Holds a zero byte, line ends and dashes like those of a form's boundary, which text handling
    // would cut or change. The lengths are given because a plain literal would stop at the zero
    // byte.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string("\0\r\n--x\r\n", 8) + "photo" + "\xFF\xD9";
    auto photo = rides->addPhoto(7, "p1.jpg", jpeg);
    photo->setNote("Lighthouse");
    photo->setWidth(640);
    photo->setHeight(480);
    // Cut and not rounded, so the form says 1234. The three quarters of a second in the timestamp
    // below are dropped as well, though it goes in milliseconds.
    photo->setDistance(1234.9f);
    photo->setDuration(456789);
    photo->setTimestamp(platform::Date{1'600'000'123.75});
    photo->setCurrentLocation(std::make_shared<platform::Location>(platform::Location{52.5, 4.25}));
    server->requestUploadGeoImageTargetAndSelector(photo, toReceiver());
    ASSERT_TRUE(settle());
    // These three requests in this order and no others: the login, the photo, then the user.
    EXPECT_EQ(paths(), (std::vector<std::string>{"/auth/login", "/assets/upload", "/users/" + std::to_string(delegate->user->globalId())}));
    const auto sent = service.requestsTo("/assets/upload");
    ASSERT_EQ(sent.size(), 1u);
    // Names stand without quotes in these fields, whereas the file part at the end has quoted
    // ones.
    auto field = [](const std::string& name, const std::string& value) {
        return "--AaB03x\r\nContent-Disposition: form-data; name=" + name + "\r\n\r\n" + value + "\r\n";
    };
    const std::string expected = field("runSessionId", "5005") + field("longitude", "4.250000") +
                                 field("latitude", "52.500000") + field("sessionDistance", "1234") +
                                 field("sessionDuration", "456789") + field("description", "Lighthouse") +
                                 field("width", "640") + field("height", "480") + field("contentType", "image/jpeg") +
                                 field("assetSize", std::to_string(jpeg.size())) +
                                 field("recordingTimestamp", "1600000123000") +
                                 "--AaB03x\r\nContent-Disposition: form-data; name=\"asset\"; filename=\"image.jpg\"\r\n"
                                 "Content-Type: image/jpeg\r\n\r\n" +
                                 jpeg + "\r\n--AaB03x--";
    EXPECT_EQ(sent.front().body, expected);
    EXPECT_EQ(sent.front().header("Content-Type"), "multipart/form-data; boundary=AaB03x");
    EXPECT_EQ(sent.front().header("Content-Encoding"), "");
    ASSERT_EQ(receiver->results.size(), 1u);
    EXPECT_GT(receiver->results.front().toInt(), 0);
}

TEST_F(RideUpload, APhotoWhoseFileCannotBeReadIsNotSent) {
    rides->addRide(7, 5005);
    // Empty bytes mean that no file is written: the storage knows a photo whose picture is gone.
    auto photo = rides->addPhoto(7, "gone.jpg", "");
    server->requestUploadGeoImageTargetAndSelector(photo, toReceiver());
    ASSERT_TRUE(settle());
    // Refused before anything is sent. It still ends in one failure notification, and the photo
    // stays marked as not uploaded.
    EXPECT_TRUE(service.requestsTo("/assets/upload").empty());
    EXPECT_TRUE(receiver->results.empty());
    EXPECT_EQ(log.count(kNotifyRESTRequestFailedWithObject), 1u);
    EXPECT_FALSE(rides->photos().front()->isUploaded());
}

// Runs the two sides of the limit: 20 entries go out directly, 21 are preceded by a login.
TEST_F(RideUpload, BodyWeightsLogInFirstOnlyForMoreThanTwenty) {
    for (const std::size_t n : {20u, 21u}) {
        SCOPED_TRACE(n);
        // Cookies and requests of the round before are cleared, so a login seen below belongs to
        // this upload.
        platform::HttpCookieJar::shared()->clear();
        service.clearRequests();
        std::vector<KVBodyWeightEntry> entries;
        // One entry a day, each 1 kg heavier. Entry 1 is at 1600086400.5 s with 71.126 kg, and
        // below it reads "1600086400000", the half second dropped, and "71.13", rounded to two
        // decimals.
        for (std::size_t i = 0; i < n; ++i) entries.push_back({platform::Date{1'600'000'000.5 + 86400.0 * i}, 70.126 + i});
        server->requestUploadBodyMeasurementsUserIdWithTargetSelector(entries, delegate->user->globalId(), toReceiver());
        ASSERT_TRUE(settle());
        const auto requests = service.requests();
        ASSERT_FALSE(requests.empty());
        // Compares two truths, so it fails for a missing login with 21 entries as well as for a
        // needless one with 20.
        EXPECT_EQ(requests.front().path == "/auth/login", n > 20);
        const auto sent = service.requestsTo("/users/" + std::to_string(delegate->user->globalId()) + "/bodyMeasurements");
        const platform::Value group = sent.back().json()["measureGroups"].at(1);
        EXPECT_EQ(group["date"], "1600086400000");
        EXPECT_EQ(group["measures"]["weight"], "71.13");
    }
    // One for each of the two uploads, however many weights they carried.
    EXPECT_EQ(service.withStore([](FakeWebService::Store& s) { return s.bodyMeasurements.size(); }), 2u);
}

}  // namespace
