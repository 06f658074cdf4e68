// The headless replay as a user runs it: the fennowlark program, its output and exit code.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <array>
#include <algorithm>
#include <cmath>
#include <optional>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <chrono>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sstream>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "app/charts/ChartsDetailViewController.h"
#include "app/database/DBModule.h"
#include "app/database/DBPasswordStore.h"
#include "app/detail/SessionGraphView.h"
#include "app/startup/ScreenLinks.h"
#include "framework/analysis/KVSessionStatistic.h"
#include "framework/common/KVSportTypesHelper.h"
#include "framework/core/KVFramework.h"
#include "framework/records/KVSession.h"
#include "platform/MainLoop.h"
#include "support/HeartSignals.h"
#include "support/PixelChecks.h"
#include "support/ReadOnlyPlace.h"
#include "support/SmallDisk.h"
#include "support/Ext4Image.h"
#include "support/TempFolder.h"
#include "support/WindowTouches.h"
#include "support/framework/FakeFrameworkSettings.h"
#include "ui/Animation.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"
#include "ui/Window.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtRenderer.h"
#include "support/CannotRunHere.h"

namespace fs = std::filesystem;

namespace {

fs::path program() {
    // Tests live in <build>/tests, the program in <build>/src.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "fennowlark";
}

struct Run {
    int code = -1;
    std::string out;
};

Run run(const std::string& args, const fs::path& errFile, const std::string& shellPrefix = {}) {
    Run r;
    // Caches and defaults of runs without --data-dir stay out of the home folder.
    // Never a window, even where a display is set.
    const std::string cmd = shellPrefix + "env -u DISPLAY -u WAYLAND_DISPLAY FENNOWLARK_DATA_DIR=" +
                            (errFile.parent_path() / "home").string() + " " + program().string() + " " + args + " 2>" +
                            errFile.string();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// One value of a query on a database file, read with a connection of our own ("" for none).
std::string queryValue(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string value;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
            sqlite3_column_text(st, 0))
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return value;
}

// Statements run on a database file with a connection of our own, everything then written back
// into the file (a program that only reads it needs no log); false when one failed.
bool execute(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    bool done = sqlite3_open(db.c_str(), &h) == SQLITE_OK &&
                sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(h);
    return done;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string gpx(const std::string& first, const std::string& second) {
    auto point = [](const std::string& t) { return "<trkpt lat=\"48\" lon=\"11\"><time>" + t + "</time></trkpt>"; };
    return "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>" + point(first) + point(second) +
           "</trkseg></trk></gpx>";
}

std::string nmea(const std::string& body) {
    unsigned x = 0;
    for (char c : body) x ^= static_cast<unsigned char>(c);
    char cs[8];
    std::snprintf(cs, sizeof cs, "*%02X", x);
    return "$" + body + cs + "\n";
}

class ReplayCli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(program())) CANNOT_RUN_HERE() << "fennowlark is not built at " << program();
        folder.emplace("fennowlark-cli");
        dir = folder->path();
        // Some runs are the program as another user, on a folder in here.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    }
    void TearDown() override { folder.reset(); }
    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return dir / name;
    }
    std::optional<testsupport::TempFolder> folder;
    fs::path dir;
};

TEST_F(ReplayCli, ReplaysARideAndPrintsOneJsonLine) {
    const auto r = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx", dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    const auto j = nlohmann::json::parse(r.out);
    for (const char* key : {"local_id", "start_ms", "end_ms", "duration_ms", "pause_ms", "distance_m", "ascent_m",
                            "descent_m", "avg_speed_mps", "max_speed_mps", "calories", "points_stored"})
        EXPECT_TRUE(j.contains(key)) << key;
    EXPECT_EQ(j["start_ms"].get<std::int64_t>(), 1367349837000);  // 2013-04-30T19:23:57Z
    EXPECT_EQ(j["end_ms"].get<std::int64_t>(), 1367351651000);    // 19:54:11Z
    EXPECT_EQ(j["duration_ms"].get<std::int64_t>(), 1814000);
    EXPECT_GT(j["distance_m"].get<double>(), 9000);
    EXPECT_LT(j["distance_m"].get<double>(), 11000);
    EXPECT_GT(j["points_stored"].get<int>(), 1);
    // The file has no heart rate and no cadence.
    for (const char* key : {"avg_heart_rate", "max_heart_rate", "avg_cadence", "max_cadence"}) EXPECT_EQ(j[key], -1) << key;
}

TEST_F(ReplayCli, ARideWithHeartRateAndCadencePrintsTheirAveragesAndMaxima) {
    const auto r = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) + "/ride-51km-2h25-hr-cadence.gpx",
                       dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_NEAR(j["avg_heart_rate"].get<int>(), 133, 1);  // the file's time-weighted mean is 133.0
    EXPECT_LE(j["max_heart_rate"].get<int>(), 204);       // the file's highest value
    EXPECT_GE(j["max_heart_rate"].get<int>(), 195);  // the highest 5-second mean
    EXPECT_NEAR(j["avg_cadence"].get<int>(), 81, 8);
    EXPECT_EQ(j["max_cadence"].get<int>(), 147);
}

// Each recorded ride of the fixtures, replayed in a fresh data folder, prints exactly its line:
// a change to the recording engine that moves any figure of a real ride shows here.
TEST_F(ReplayCli, TheRecordedRidesKeepTheirFigures) {
    struct Case {
        const char* ride;
        const char* line;
    };
    const Case cases[] = {
        {"ride-10km.gpx",
         R"({"local_id":1,"start_ms":1367349837000,"end_ms":1367351651000,"duration_ms":1814000,"pause_ms":0,"distance_m":9782.35,"ascent_m":70.0,"descent_m":67.0,"avg_speed_mps":5.393,"max_speed_mps":9.689,"calories":213.0,"points_stored":612,"avg_heart_rate":-1,"max_heart_rate":-1,"avg_cadence":-1,"max_cadence":-1})"},
        {"ride-19km-hr.gpx",
         R"({"local_id":1,"start_ms":1251681446000,"end_ms":1251685729000,"duration_ms":4283000,"pause_ms":0,"distance_m":18673.4,"ascent_m":441.6,"descent_m":465.0,"avg_speed_mps":4.36,"max_speed_mps":14.966,"calories":377.0,"points_stored":1915,"avg_heart_rate":125,"max_heart_rate":154,"avg_cadence":-1,"max_cadence":-1})"},
        {"ride-45km-cadence.gpx",
         R"({"local_id":1,"start_ms":1270503908000,"end_ms":1270509688000,"duration_ms":5780000,"pause_ms":0,"distance_m":45152.99,"ascent_m":252.2,"descent_m":271.6,"avg_speed_mps":7.812,"max_speed_mps":15.963,"calories":1329.0,"points_stored":2216,"avg_heart_rate":-1,"max_heart_rate":-1,"avg_cadence":81,"max_cadence":104})"},
        {"ride-51km-2h25-hr-cadence.gpx",
         R"({"local_id":1,"start_ms":1253366563000,"end_ms":1253375248000,"duration_ms":8685000,"pause_ms":0,"distance_m":50711.3,"ascent_m":1165.6,"descent_m":1126.4,"avg_speed_mps":5.839,"max_speed_mps":16.877,"calories":1167.0,"points_stored":1701,"avg_heart_rate":133,"max_heart_rate":203,"avg_cadence":81,"max_cadence":147})"},
        {"phone-ride-21km-hr-cadence.gpx",
         R"({"local_id":1,"start_ms":1555596739000,"end_ms":1555600590000,"duration_ms":3851000,"pause_ms":0,"distance_m":21019.29,"ascent_m":339.2,"descent_m":195.8,"avg_speed_mps":5.458,"max_speed_mps":12.999,"calories":459.0,"points_stored":1188,"avg_heart_rate":128,"max_heart_rate":181,"avg_cadence":73,"max_cadence":124})"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ride);
        const fs::path data = dir / ("data" + std::to_string(n++));
        fs::create_directories(data);
        fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
        const auto r = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) + "/" + c.ride + " --data-dir " +
                               data.string(),
                           dir / "err");
        ASSERT_EQ(r.code, 0) << slurp(dir / "err");
        EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(c.line));
    }
}

// A straight track northwards at a steady speed: a time stamp every second for `seconds`, each
// shared by `perSecond` points (a logger that writes faster than its clock), with the heart rate
// `heartRateAt(second)` and the cadence `cadenceAt(second)` on its points (none: a point without).
using Rate = std::optional<int>;
using RateAt = std::function<Rate(int)>;
std::string straightTrack(double metresPerSecond, int seconds, int perSecond, const RateAt& heartRateAt,
                          const RateAt& cadenceAt = {}) {
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                      "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\"><trk><trkseg>";
    const double degreesPerMetre = 1.0 / 111195.0;
    for (int s = 0; s <= seconds; ++s)
        for (int k = 0; k < perSecond; ++k) {
            const double metres = metresPerSecond * (s + static_cast<double>(k) / perSecond);
            char buf[400];
            std::snprintf(buf, sizeof buf, "<trkpt lat=\"%.7f\" lon=\"11.0\"><ele>500</ele><time>2020-01-01T%02d:%02d:%02dZ</time>",
                          48.0 + metres * degreesPerMetre, 10 + s / 3600, s / 60 % 60, s % 60);
            gpx += buf;
            const Rate heartRate = heartRateAt ? heartRateAt(s) : Rate();
            const Rate cadence = cadenceAt ? cadenceAt(s) : Rate();
            if (heartRate || cadence) {
                gpx += "<extensions><gpxtpx:TrackPointExtension>";
                if (heartRate) gpx += "<gpxtpx:hr>" + std::to_string(*heartRate) + "</gpxtpx:hr>";
                if (cadence) gpx += "<gpxtpx:cad>" + std::to_string(*cadence) + "</gpxtpx:cad>";
                gpx += "</gpxtpx:TrackPointExtension></extensions>";
            }
            gpx += "</trkpt>";
        }
    return gpx + "</trkseg></trk></gpx>";
}

// The same with a heart rate at every point when one is given.
std::string straightTrack(double metresPerSecond, int seconds, int perSecond = 1, int heartRate = 0) {
    return straightTrack(metresPerSecond, seconds, perSecond,
                         [heartRate](int) { return heartRate > 0 ? Rate(heartRate) : std::nullopt; });
}

// However fast a track goes, its calories are a finite whole figure that the ride's kCal column
// holds: a ride faster than any bicycle is counted at the fastest plausible speed.
TEST_F(ReplayCli, CaloriesOfAnyTrackAreBoundedAndFitTheirColumn) {
    struct Case {
        const char* name;
        double speed;  // m/s
        int perSecond;
        bool beyondABicycle;
    };
    const Case cases[] = {
        {"100 km/h", 27.8, 1, true},
        {"200 km/h", 55.6, 1, true},
        {"a car at 80 m/s", 80, 1, true},
        {"ten points 8 m apart sharing each second", 80, 10, true},
        {"ten points 0.8 m apart sharing each second", 8, 10, false},
    };
    const int seconds = 600;
    double fastest = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::to_string(static_cast<int>(c.speed)) + "-" + std::to_string(c.perSecond);
        const fs::path data = dir / ("data-" + name);
        const auto track = write("track-" + name + ".gpx", straightTrack(c.speed, seconds, c.perSecond));
        const auto r = run("--headless --replay " + track.string() + " --data-dir " + data.string(), dir / "err");
        ASSERT_EQ(r.code, 0) << slurp(dir / "err");
        const auto j = nlohmann::json::parse(r.out);
        const double kcal = j["calories"].get<double>();
        ASSERT_EQ(j["duration_ms"].get<int>(), seconds * 1000);
        // The whole ride at the fastest plausible speed, for a rider of the default 75 kg.
        const double bound = KVSportTypesHelper::kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(
            KVSportTypesHelper::kMaxPlausibleAvgSpeed, seconds, 75, KVSportTypesHelper::kSportTypeCycling, true);
        EXPECT_GE(kcal, 0);
        EXPECT_LE(kcal, bound + 0.1);
        if (c.beyondABicycle) {
            EXPECT_NEAR(kcal, bound, 0.1);
            if (fastest >= 0) EXPECT_EQ(kcal, fastest);
            fastest = kcal;
        }
        // Stored: the formula's (-1) or a whole figure in range, never a wrapped one.
        const std::string stored = queryValue(data / "Documents" / "database.sqlite3",
                                              "SELECT kCal FROM session_data WHERE session_id = " + std::to_string(j["local_id"].get<int>()));
        ASSERT_FALSE(stored.empty());
        const long long column = std::stoll(stored);
        if (column != -1) EXPECT_NEAR(static_cast<double>(column), kcal, 0.5);
    }
}

// A strap that reads 120 at every point reports the rate once, and the ride samples it every 5 s
// whether the strap's silence after the track's end is heard before the ride stops (601 s) or not
// (600 s): the ride's average is 120, not the closing silence.
TEST_F(ReplayCli, ASteadyHeartRateIsTheRidesAverage) {
    for (int seconds : {600, 601}) {
        SCOPED_TRACE(seconds);
        const fs::path data = dir / ("steady-" + std::to_string(seconds));
        const auto track = write("steady-120.gpx", straightTrack(8, seconds, 1, 120));
        const auto r = run("--headless --replay " + track.string() + " --data-dir " + data.string(), dir / "err");
        ASSERT_EQ(r.code, 0) << slurp(dir / "err");
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["avg_heart_rate"].get<int>(), 120);
        EXPECT_EQ(j["max_heart_rate"].get<int>(), 120);
        const fs::path db = data / "Documents" / "database.sqlite3";
        const std::string id = std::to_string(j["local_id"].get<int>());
        EXPECT_EQ(queryValue(db, "SELECT avg_heart_rate FROM session_data WHERE session_id = " + id), "120");
        EXPECT_EQ(queryValue(db, "SELECT heartrate FROM heartrate WHERE session_id = " + id + " ORDER BY duration LIMIT 1"), "120");
    }
}

// A strap's rates as a track brings them, each reading counting until the next one (a point
// without a rate keeps the last): each rate that holds for a while is among the ride's samples,
// and the ride's average and maximum are the readings' own time-weighted figures, within 1 bpm.
TEST_F(ReplayCli, EveryHeartRateOfATrackIsInTheRidesSamplesAndFigures) {
    struct Case {
        const char* name;
        int seconds;
        RateAt rate;
        std::vector<int> stored;  // rates the samples must have
    };
    const Case cases[] = {
        {"a rate, points without one, a short rate, points without one, a rate", 669,
         [](int s) -> Rate {
             if (s < 300) return 100;
             if (s >= 330 && s < 340) return 160;
             if (s >= 370) return 120;
             return std::nullopt;
         },
         {100, 160, 120}},
        {"a rate on every tenth point only", 600, [](int s) -> Rate { return s % 10 == 0 ? Rate(120) : std::nullopt; }, {120}},
        {"a single reading at 5 s", 600, [](int s) -> Rate { return s == 5 ? Rate(130) : std::nullopt; }, {130}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double weighted = 0, seconds = 0;
        int maximum = -1;
        Rate held;
        for (int s = 0; s < c.seconds; ++s) {
            if (const Rate r = c.rate(s)) held = r;
            if (!held) continue;
            weighted += *held;
            seconds += 1;
            maximum = std::max(maximum, *held);
        }
        const fs::path data = dir / ("rates-" + std::to_string(n));
        const auto track = write("rates-" + std::to_string(n++) + ".gpx", straightTrack(8, c.seconds, 1, c.rate));
        const auto r = run("--headless --replay " + track.string() + " --data-dir " + data.string(), dir / "err");
        ASSERT_EQ(r.code, 0) << slurp(dir / "err");
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_NEAR(j["avg_heart_rate"].get<int>(), weighted / seconds, 1);
        EXPECT_EQ(j["max_heart_rate"].get<int>(), maximum);
        const fs::path db = data / "Documents" / "database.sqlite3";
        const std::string id = std::to_string(j["local_id"].get<int>());
        for (int rate : c.stored)
            EXPECT_NE(queryValue(db, "SELECT COUNT(*) FROM heartrate WHERE session_id = " + id + " AND heartrate = " +
                                         std::to_string(rate)),
                      "0")
                << rate;
    }
}

// The ride as its detail reads it back from the data folder: the stored ride with its positions
// and its heart-rate and cadence samples.
std::shared_ptr<KVSession> storedRide(const fs::path& data, int id) {
    DBModule db((data / "Documents").string(), nullptr, std::make_shared<DBMemoryPasswordStore>());
    auto ride = db.getSessionInfo(id);
    if (!ride) return nullptr;
    ride->setLocationArray(db.getFullSessionData(id));
    ride->setHeartrateArray(db.loadHeartrateDataForSession(id));
    ride->setCadenceArray(db.loadCadenceDataForSession(id));
    return ride;
}

// The zones of the zone screens for the borders every ride here starts with (the heart-rate
// borders of a rider without a birthday, maximum 180; the default cadence borders): the index
// of the zone a value lies in, the last index for outside all zones.
std::size_t heartRateZone(int bpm) {
    const int lowest[] = {127, 138, 148, 159, 169};
    if (bpm < 127 || bpm > 180) return 5;
    std::size_t zone = 0;
    while (zone < 4 && bpm >= lowest[zone + 1]) ++zone;
    return zone;
}
std::size_t cadenceZone(int rpm) {
    const int lowest[] = {0, 60, 80, 95};
    if (rpm < 0 || rpm > 160) return 4;
    std::size_t zone = 0;
    while (zone < 3 && rpm >= lowest[zone + 1]) ++zone;
    return zone;
}

// A strap and a crank sensor as a track brings them, through the whole road: the replay, the
// stored ride, the zone statistics the ride detail computes from it. Each zone's share of the
// ride is the readings' own within 2 %; the averages are the readings' time-weighted means, the
// maxima their highest values (for a peak shorter than the 5 s of the heart rate's mean, at
// least the highest 5-second mean).
TEST_F(ReplayCli, TheStoredRidesZonesAndFiguresAreTheReadings) {
    struct Case {
        const char* name;
        int seconds;
        RateAt heartRate;
        RateAt cadence;
    };
    const Case cases[] = {
        {"30 min at 100, 2 s at 150, 30 min at 110", 3602,
         [](int s) -> Rate { return s < 1800 ? 100 : s < 1802 ? 150 : 110; }, {}},
        // The strap's silence after the track is heard before the ride stops.
        {"an hour at a steady 130 and 90 rpm", 3601, [](int) -> Rate { return 130; }, [](int) -> Rate { return 90; }},
        {"a ramp through every zone", 1300, [](int s) -> Rate { return 120 + s / 20; },
         [](int s) -> Rate { return 50 + s / 20; }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> heartRateShare(6), cadenceShare(5);
        double beats = 0, revolutions = 0;
        int highest = -1, highestCadence = -1;
        double highestMean = 0;  // of 5 s
        for (int s = 0; s < c.seconds; ++s) {
            const int bpm = *c.heartRate(s);
            heartRateShare[heartRateZone(bpm)] += 1.0 / c.seconds;
            beats += bpm;
            highest = std::max(highest, bpm);
            if (s >= 4) highestMean = std::max(highestMean, (c.heartRate(s - 4).value() + c.heartRate(s - 3).value() +
                                                             c.heartRate(s - 2).value() + c.heartRate(s - 1).value() + bpm) / 5.0);
            if (!c.cadence) continue;
            const int rpm = *c.cadence(s);
            cadenceShare[cadenceZone(rpm)] += 1.0 / c.seconds;
            revolutions += rpm;
            highestCadence = std::max(highestCadence, rpm);
        }
        const fs::path data = dir / ("zones-" + std::to_string(n));
        const auto track = write("zones-" + std::to_string(n++) + ".gpx", straightTrack(8, c.seconds, 1, c.heartRate, c.cadence));
        const auto r = run("--headless --replay " + track.string() + " --data-dir " + data.string(), dir / "err");
        ASSERT_EQ(r.code, 0) << slurp(dir / "err");
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_NEAR(j["avg_heart_rate"].get<int>(), beats / c.seconds, 1);
        EXPECT_LE(j["max_heart_rate"].get<int>(), highest);
        EXPECT_GE(j["max_heart_rate"].get<int>(), std::floor(highestMean));

        auto ride = storedRide(data, j["local_id"].get<int>());
        ASSERT_TRUE(ride);
        ASSERT_EQ(ride->durationInMilliseconds(), c.seconds * 1000);
        ASSERT_EQ((std::vector<int>{ride->heartRateZoneBegin(), ride->heartRateZone12(), ride->heartRateZone23(),
                                    ride->heartRateZone34(), ride->heartRateZone45(), ride->heartRateZoneEnd()}),
                  (std::vector<int>{127, 138, 148, 159, 169, 180}));
        KVSessionStatistic statistic(ride);
        const auto shares = KVSessionStatistic::numberArrayForStatistic(*statistic.statisticForHeartrate());
        ASSERT_EQ(shares.size(), heartRateShare.size());
        for (std::size_t zone = 0; zone < shares.size(); ++zone)
            EXPECT_NEAR(shares[zone], heartRateShare[zone], 0.02) << "heart-rate zone " << zone;
        if (!c.cadence) continue;
        EXPECT_NEAR(j["avg_cadence"].get<int>(), revolutions / c.seconds, 1);
        EXPECT_EQ(j["max_cadence"].get<int>(), highestCadence);
        const auto cadenceShares = KVSessionStatistic::numberArrayForStatistic(*statistic.statisticForCadence());
        ASSERT_EQ(cadenceShares.size(), cadenceShare.size());
        for (std::size_t zone = 0; zone < cadenceShares.size(); ++zone)
            EXPECT_NEAR(cadenceShares[zone], cadenceShare[zone], 0.02) << "cadence zone " << zone;
    }
}

// The zone screens of a stored ride, in the History tab of a phone-sized window.
class ReplayCliZoneScreen : public ReplayCli {
protected:
    void SetUp() override {
        ReplayCli::SetUp();
        if (IsSkipped()) return;
        ui::qt::ensureApplication();
        auto& loop = platform::MainLoop::main();
        loop.reset();
        loop.adoptCurrentThreadAsMain();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            nullptr, std::make_shared<testsupport::FakeFrameworkSettings>(), nullptr, {});
        linkScreens();
    }
    void TearDown() override {
        window.reset();
        ui::Animation::resetAll();
        KVFramework::resetForTesting();
        platform::MainLoop::main().reset();
        ReplayCli::TearDown();
    }
    // The screen pushed in the History tab, dragged up by a finger to the graph at its foot.
    void showGraphOf(const std::shared_ptr<ChartsDetailViewController>& screen) {
        auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        auto tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({std::make_shared<ui::ViewController>(), nav});
        tabs->setSelectedIndex(1);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        nav->pushViewController(screen, false);
        auto& loop = platform::MainLoop::main();
        loop.advance(1);
        window->layoutIfNeeded();
        touches::dragUp(*window, *screen->scrollView(), 200);
        loop.advance(1);
        window->layoutIfNeeded();
    }
    std::shared_ptr<ui::Window> window;
};

// The 51-km ride stands for a quarter of an hour with the cranks at rest (ride minutes 87.4 to
// 104, the sensor connected). The cadence of the stop, 0, is stored every 5 s, so the zone
// screen's graph goes down to 0 across it; the samples of the stop change neither the
// pedalling-time average, nor the maximum, nor the time in each zone.
TEST_F(ReplayCliZoneScreen, ACadenceAtRestIsStoredEveryFiveSecondsAndTheGraphShowsTheStop) {
    const fs::path data = dir / "stop";
    const auto r = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) +
                           "/ride-51km-2h25-hr-cadence.gpx --data-dir " + data.string(),
                       dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["avg_cadence"].get<int>(), 81);
    EXPECT_EQ(j["max_cadence"].get<int>(), 147);
    auto ride = storedRide(data, j["local_id"].get<int>());
    ASSERT_TRUE(ride);

    // Inside the stop: a row of 0 at least every 6 s (every 5 s of the loop's clock, each
    // stamped with the ride's duration of its last whole second).
    const std::int32_t stopFrom = 87'500 * 60, stopTo = 103'900 * 60;  // ms
    std::int32_t before = -1, rows = 0;
    for (const auto& sample : ride->cadenceArray()) {
        if (sample->duration() < stopFrom) {
            before = sample->duration();
            continue;
        }
        EXPECT_LE(sample->duration() - before, 6000) << "a gap after " << before / 60000.0 << " min";
        if (sample->duration() > stopTo) break;
        EXPECT_EQ(sample->cadence(), 0) << sample->duration() / 60000.0 << " min";
        before = sample->duration();
        ++rows;
    }
    EXPECT_GE(rows, (stopTo - stopFrom) / 6000);

    // The time in each zone (the stop's in the lowest, 0 to 59) and outside them, in ms.
    KVSessionStatistic statistic(ride);
    std::vector<std::int32_t> inZones;
    for (const auto& zone : *statistic.statisticForCadence()) inZones.push_back(zone.durationInZone());
    EXPECT_EQ(inZones, (std::vector<std::int32_t>{3'235'000, 2'796'000, 2'218'000, 436'000, 0}));

    // The graph of the ride's zone screen, over its duration: points of 0 across the stop.
    auto screen = std::make_shared<ChartsDetailViewController>(ChartsDetailViewController::kCadenceZones,
                                                               std::make_shared<KVSessionStatistic>(ride));
    showGraphOf(screen);
    const std::string picture = pixels::picturePath("replay-stop-cadence-zones-graph");
    ASSERT_TRUE(ui::qt::renderToPng(*window, picture, 2)) << picture;
    auto graph = std::dynamic_pointer_cast<SessionGraphView>(screen->graphView());
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->graph()->allPlots().size(), 1u);
    const auto& series = *graph->graph()->allPlots().front();
    int zeros = 0;
    for (std::size_t i = 0; i < graph->numberOfRecordsForPlot(series); ++i) {
        const auto x = graph->numberForPlot(series, ui::LinePlot::kFieldX, i);
        const auto y = graph->numberForPlot(series, ui::LinePlot::kFieldY, i);
        ASSERT_TRUE(x && y);
        if (*x * 1000 < stopFrom + 60'000 || *x * 1000 > stopTo - 60'000) continue;
        EXPECT_EQ(*y, 0) << *x / 60 << " min";
        ++zeros;
    }
    EXPECT_GE(zeros, 8);
}

TEST_F(ReplayCli, WithoutArgumentsReplaysTheSampleRide) {
    const auto r = run("", dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    EXPECT_EQ(nlohmann::json::parse(r.out)["duration_ms"].get<std::int64_t>(), 1814000);
}

TEST_F(ReplayCli, BadInputIsRefusedWithExitCodeTwoAndNoRide) {
    struct Case { const char* name; std::string text; const char* says; };
    const Case cases[] = {
        {"empty.gpx", "", "empty"},
        {"broken.gpx", "<gpx><trk><trkseg><trkpt lat=\"1\"", "line"},
        {"nopoints.gpx", "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg></trkseg></trk></gpx>", ""},
        {"text.txt", "hello", ""},
        // Times that would keep a replay ticking for ever, or wrap its duration.
        {"exponent.nmea", nmea("GPRMC,100000.5e300,A,4812.6,N,01622.2,E,0.0,,150324,,,A"), "bad time of day"},
        {"year9999.gpx", gpx("2024-01-01T00:00:00Z", "9999-12-31T23:59:59Z"), "outside the years 1980 to 2100"},
        {"month-gap.gpx", gpx("2024-01-01T00:00:00Z", "2024-01-31T00:00:00Z"), "spans 30.0 days"},
        // The file's own text is shown, never obeyed by the terminal: DEL and the C1 controls
        // (CSI, OSC, ST) are characters XML allows; ESC and BEL are refused by the parser itself.
        {"escape.gpx", gpx("2024-01-01T00:00:00Z", "\x7f\xc2\x9b" "2J\xc2\x9d" "0;owned\xc2\x9c"),
         "\\x7F\\xC2\\x9B2J\\xC2\\x9D0;owned\\xC2\\x9C"},
        {"esc.gpx", gpx("2024-01-01T00:00:00Z", "\x1b[2J\x1b]0;owned\x07"), "XML error"},
    };
    for (const auto& c : cases) {
        const auto r = run("--headless --replay " + write(c.name, c.text).string(), dir / "err");
        EXPECT_EQ(r.code, 2) << c.name;
        EXPECT_TRUE(r.out.empty()) << c.name;
        const std::string err = slurp(dir / "err");
        EXPECT_NE(err.find(c.name), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
        EXPECT_EQ(err.find("\xc2\x9b"), std::string::npos) << err;
    }
    EXPECT_EQ(run("--headless --replay " + (dir / "missing.gpx").string(), dir / "err").code, 2);
    EXPECT_EQ(run("--headless --replay x.gpx --speed fast", dir / "err").code, 2);
    EXPECT_EQ(run("--headless --replay x.gpx --speed 0", dir / "err").code, 2);
    EXPECT_EQ(run("--frobnicate", dir / "err").code, 2);
}

TEST_F(ReplayCli, PacedReplayGivesTheSameRide) {
    // 20 points 2 s apart, 38 s of riding, played at 200 times real time.
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>";
    for (int i = 0; i < 20; ++i) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "<trkpt lat=\"%.6f\" lon=\"11.0\"><ele>500</ele><time>2020-01-01T10:00:%02dZ</time></trkpt>",
                      48.0 + i * 0.0001, i * 2);
        gpx += buf;
    }
    gpx += "</trkseg></trk></gpx>";
    const auto file = write("short.gpx", gpx);
    const auto fast = run("--headless --replay " + file.string(), dir / "err");
    const auto paced = run("--headless --replay " + file.string() + " --speed 200", dir / "err");
    ASSERT_EQ(fast.code, 0);
    ASSERT_EQ(paced.code, 0) << slurp(dir / "err");
    const auto a = nlohmann::json::parse(fast.out), b = nlohmann::json::parse(paced.out);
    EXPECT_EQ(a["duration_ms"], 38000);
    EXPECT_NEAR(a["distance_m"].get<double>(), b["distance_m"].get<double>(), 0.01);
    EXPECT_NEAR(a["distance_m"].get<double>(), 19 * 11.12, 2.0);
}

unsigned modeOf(const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()) & 0777; }

TEST_F(ReplayCli, OneDataFolderAndOneDatabaseForEveryMode) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    // The replay with --data-dir and the application started on the same folder through the
    // environment see the same database; so does a picture of the window.
    const fs::path data = dir / "data";
    const auto r = run("--headless --replay " + ride + " --data-dir " + data.string(), dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    EXPECT_FALSE(fs::exists(data / "database.sqlite3"));
    EXPECT_EQ(queryValue(data / "Documents" / "database.sqlite3", "SELECT count(*) FROM session_data"), "1");

    const auto again = run("--headless --replay " + ride, dir / "err");  // FENNOWLARK_DATA_DIR: dir/home
    ASSERT_EQ(again.code, 0) << slurp(dir / "err");
    EXPECT_EQ(queryValue(dir / "home" / "Documents" / "database.sqlite3", "SELECT count(*) FROM session_data"), "1");

    const fs::path shot = dir / "shot";
    fs::create_directories(shot);
    fs::remove_all(dir / "home");
    const auto pictured = run("--screenshot " + (dir / "window.png").string() + " --data-dir " + shot.string(), dir / "err");
    ASSERT_EQ(pictured.code, 0) << slurp(dir / "err");
    EXPECT_TRUE(fs::exists(dir / "window.png"));
    EXPECT_TRUE(fs::exists(shot / "Documents" / "database.sqlite3"));
    EXPECT_TRUE(fs::exists(shot / "Library" / "Preferences" / "UserDefaults.json"));
    EXPECT_TRUE(fs::exists(shot / "analytics.jsonl"));
    EXPECT_FALSE(fs::exists(dir / "home"));  // nothing of that run went to the environment's folder
}

// The temporary folder is emptied at start, as the phone's system does between runs: the
// cheering sounds of an earlier run do not pile up; the rest of the data folder stays.
TEST_F(ReplayCli, AStartEmptiesTheTemporaryFolderAndNothingElse) {
    const fs::path data = dir / "data";
    fs::create_directories(data / "tmp" / "unpacked");
    fs::permissions(data, fs::perms::owner_all, fs::perm_options::replace);
    for (const fs::path& f : {data / "tmp" / "go.mp3", data / "tmp" / "unpacked" / "word.mp3", data / "kept.txt"})
        std::ofstream(f) << "ID3 earlier run";
    const auto r = run("--screenshot " + (dir / "window.png").string() + " --data-dir " + data.string(), dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    EXPECT_FALSE(fs::exists(data / "tmp" / "go.mp3"));
    EXPECT_FALSE(fs::exists(data / "tmp" / "unpacked"));
    EXPECT_EQ(slurp(data / "kept.txt"), "ID3 earlier run");
    EXPECT_TRUE(fs::exists(data / "Documents" / "database.sqlite3"));
}

TEST_F(ReplayCli, TheDataFolderIsTheRidersAlone) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const fs::path data = dir / "private";
    // A database an earlier build left readable by everyone is tightened.
    fs::create_directories(data / "Documents");
    { std::ofstream(data / "Documents" / "database.sqlite3"); }
    fs::permissions(data / "Documents" / "database.sqlite3", fs::perms(0644));
    const auto r = run("--headless --replay " + ride + " --screens --data-dir " + data.string(), dir / "err", "umask 022; ");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    EXPECT_EQ(modeOf(data / "Documents" / "database.sqlite3"), 0600u);
    for (const auto& e : fs::recursive_directory_iterator(data))
        EXPECT_EQ(modeOf(e.path()) & 077, 0u) << e.path() << " " << std::oct << modeOf(e.path());
    EXPECT_TRUE(fs::exists(data / "analytics.jsonl"));
    EXPECT_TRUE(fs::exists(data / "screens" / "01-StartUpLoadingViewController.png"));

    // A folder others may write in is refused before anything is read or written in it.
    const fs::path open = dir / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms(0777));
    { std::ofstream(open / "placed-by-someone"); }
    const auto refused = run("--headless --replay " + ride + " --data-dir " + open.string(), dir / "err");
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.out.empty());
    const std::string err = slurp(dir / "err");
    EXPECT_NE(err.find("fennowlark: cannot use the data folder \"" + open.string() +
                       "\": it can be written by other users (mode 0777)"),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(open / "Documents"));
    EXPECT_EQ(run("--screenshot " + (dir / "w.png").string() + " --data-dir " + open.string(), dir / "err").code, 2);
    EXPECT_FALSE(fs::exists(dir / "w.png"));

    // Its rides' folder a link to a shared one: refused the same way, and the shared folder keeps
    // its mode (no mode is ever changed through a link).
    const fs::path shared = dir / "shared", linked = dir / "linked";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777));
    fs::create_directories(linked);
    fs::permissions(linked, fs::perms(0700));
    fs::create_directory_symlink(shared, linked / "Documents");
    EXPECT_EQ(run("--headless --replay " + ride + " --data-dir " + linked.string(), dir / "err").code, 2);
    EXPECT_NE(slurp(dir / "err").find("fennowlark: cannot use the data folder \"" + linked.string() +
                                      "\": its \"Documents\" is a link to a folder that can be written by other "
                                      "users (mode 1777)"),
              std::string::npos)
        << slurp(dir / "err");
    EXPECT_EQ(static_cast<unsigned>(fs::status(shared).permissions()) & 07777, 01777u);
    EXPECT_TRUE(fs::is_empty(shared));

    // A folder another user owns (only root can make one here).
    if (::geteuid() == 0) {
        const fs::path foreign = dir / "foreign";
        fs::create_directories(foreign);
        fs::permissions(foreign, fs::perms(0700));
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        const auto theirs = run("--headless --replay " + ride + " --data-dir " + foreign.string(), dir / "err");
        EXPECT_EQ(theirs.code, 2);
        EXPECT_NE(slurp(dir / "err").find("belongs to another user"), std::string::npos);
        EXPECT_FALSE(fs::exists(foreign / "Documents"));
    }
}

TEST_F(ReplayCli, TheVoiceCoachIsHeardInTheDataFoldersSoundLog) {
    const auto r = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx --data-dir " +
                           (dir / "data").string(),
                       dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    // One line per word played: a report every kilometre or mile, the end of the ride, which still
    // plays after the ride stopped, and the summary the ride detail asks for as the History tab
    // opens the finished ride.
    std::ifstream log(dir / "data" / "audio" / "played.jsonl");
    std::vector<std::string> words;
    for (std::string line; std::getline(log, line);) words.push_back(nlohmann::json::parse(line)["name"].get<std::string>());
    EXPECT_GE(std::count(words.begin(), words.end(), "distance"), 6);
    const auto completed = std::find(words.begin(), words.end(), "sessionCompleted");
    ASSERT_NE(completed, words.end());
    const auto summary = std::find(completed, words.end(), "sumTotalDistance");
    EXPECT_NE(summary, words.end());
    EXPECT_EQ(std::count(summary, words.end(), "sumTotalDistance"), 1) << "the summary is spoken once";
    EXPECT_EQ(words.back(), "pause");
    // Logged, not recorded: sound files are written only when asked for.
    for (const auto& entry : fs::directory_iterator(dir / "data" / "audio"))
        EXPECT_NE(entry.path().extension(), ".wav") << entry.path();
    // Nor pictures of the screens.
    EXPECT_FALSE(fs::exists(dir / "data" / "screens"));
}

TEST_F(ReplayCli, TheRideGoesThroughTheApplicationsStartUp) {
    // A stored setting of the application: the sport of the next ride.
    const fs::path data = dir / "app";
    fs::create_directories(data / "Library" / "Preferences");
    std::ofstream(data / "Library" / "Preferences" / "UserDefaults.json") << R"({"lastSportType": 22})";
    const auto r = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx --screens --data-dir " +
                           data.string(),
                       dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    const auto j = nlohmann::json::parse(r.out);
    const std::string id = std::to_string(j["local_id"].get<int>());

    // The ride, closed, in the application's database, ridden by its local user, with the
    // application's settings.
    const fs::path db = data / "Documents" / "database.sqlite3";
    EXPECT_EQ(queryValue(db, "SELECT is_active FROM session_data WHERE session_id = " + id), "1");
    EXPECT_EQ(queryValue(db, "SELECT fk_sporttype_id FROM session_data WHERE session_id = " + id), "22");
    EXPECT_EQ(queryValue(db, "SELECT count(*) FROM gps_data WHERE session_id = " + id),
              std::to_string(j["points_stored"].get<int>()));
    EXPECT_EQ(queryValue(db, "SELECT fk_runner_id FROM session_data WHERE session_id = " + id),
              queryValue(db, "SELECT user_id FROM user_data WHERE isLocal = 1"));
    EXPECT_NE(slurp(data / "Library" / "Preferences" / "UserDefaults.json").find("\"countdownDuration\""),
              std::string::npos);

    // The start-up ran before the ride: its usage events first.
    const std::string events = slurp(data / "analytics.jsonl");
    const auto started = events.find("\"App.Started\""), ride = events.find("\"SportSession.Started\"");
    ASSERT_NE(started, std::string::npos) << events;
    ASSERT_NE(ride, std::string::npos) << events;
    EXPECT_LT(started, ride);

    // Every screen it showed: the splash, the login module with its stack of screens over it, then
    // the main screen.
    for (const char* shot : {"01-StartUpLoadingViewController.png", "02-KVLoginModuleViewController.png",
                             "03-NavigationController.png", "04-SwitchViewController.png"})
        EXPECT_TRUE(fs::exists(data / "screens" / shot)) << shot;
    // The login ground lies behind the module's stack of screens.
    const QImage stack(QString::fromStdString((data / "screens" / "03-NavigationController.png").string()));
    ASSERT_FALSE(stack.isNull());
    EXPECT_NE(stack.pixelColor(stack.width() / 2, stack.height() / 2), QColor(Qt::white));

    // A second run on the same folder adds a second ride.
    const auto again = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx --data-dir " +
                               data.string(),
                           dir / "err");
    ASSERT_EQ(again.code, 0) << slurp(dir / "err");
    EXPECT_EQ(queryValue(db, "SELECT count(*) FROM session_data WHERE is_active = 1"), "2");
}

TEST_F(ReplayCli, AHeartAudioRecordingGivesTheRideHeartRatesThroughTheHeadsetReceiver) {
    // Two minutes of riding, and what the receiver of an uncoded strap beating 75 times a minute
    // put on the microphone meanwhile (recorded at 22 050 Hz).
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>";
    for (int i = 0; i <= 60; ++i) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "<trkpt lat=\"%.6f\" lon=\"11.0\"><ele>500</ele><time>2020-01-01T10:%02d:%02dZ</time></trkpt>",
                      48.0 + i * 0.0001, i * 2 / 60, i * 2 % 60);
        gpx += buf;
    }
    gpx += "</trkseg></trk></gpx>";
    const auto track = write("two-minutes.gpx", gpx);
    heartsignals::Signal signal(22050);
    signal.uncodedBeats(0.5, 120, 75);
    signal.noise(0, 120, 3000);
    ASSERT_TRUE(signal.writeWav((dir / "strap.wav").string()));
    const fs::path data = dir / "heart";
    const auto r = run("--headless --replay " + track.string() + " --heart-audio " + (dir / "strap.wav").string() +
                           " --heart-strap uncoded --data-dir " + data.string(),
                       dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_NEAR(j["avg_heart_rate"].get<int>(), 75, 1);
    EXPECT_NEAR(j["max_heart_rate"].get<int>(), 75, 1);
    const std::string id = std::to_string(j["local_id"].get<int>());
    const fs::path db = data / "Documents" / "database.sqlite3";
    EXPECT_GE(std::stoi(queryValue(db, "SELECT count(*) FROM heartrate WHERE session_id = " + id)), 20);
    EXPECT_EQ(queryValue(db, "SELECT heartRateSensorConnectionType FROM session_data WHERE session_id = " + id), "5.3 kHz");
    // The receiver was on for the ride only: the rider's settings are as they were.
    const std::string defaults = slurp(data / "Library" / "Preferences" / "UserDefaults.json");
    EXPECT_EQ(nlohmann::json::parse(defaults).value("sixtyBeatEnabled", false), false) << defaults;

    // Two seconds of noise at a rate.
    auto at = [&](int rate) {
        heartsignals::Signal noise(rate);
        noise.noise(0, 2, 3000);
        const fs::path p = dir / ("noise-" + std::to_string(rate) + ".wav");
        noise.writeWav(p.string());
        return p;
    };
    struct Refused {
        std::string args, says;
    };
    const Refused refused[] = {
        {"--heart-audio " + (dir / "missing.wav").string(), "heart audio"},
        {"--heart-audio " + write("text.wav", "not sound").string(), "text.wav"},
        {"--heart-audio " + (dir / "strap.wav").string() + " --heart-strap 16", "--heart-strap"},
        {"--heart-audio " + (dir / "strap.wav").string() + " --heart-strap coded", "--heart-strap"},
        {"--heart-strap 3", "--heart-audio"},
        // Rates the receiver cannot decode: a 1 Hz noise file once read as a steady 60 bpm.
        {"--heart-audio " + at(1).string(), "sample rate of 1 Hz"},
        {"--heart-audio " + at(4000).string(), "sample rate of 4000 Hz"},
        {"--heart-audio " + at(384000).string(), "sample rate of 384000 Hz"},
    };
    for (const auto& c : refused) {
        const auto bad = run("--headless --replay " + track.string() + " " + c.args, dir / "err");
        EXPECT_EQ(bad.code, 2) << c.args;
        EXPECT_TRUE(bad.out.empty()) << c.args;
        EXPECT_NE(slurp(dir / "err").find(c.says), std::string::npos) << slurp(dir / "err");
    }
}

// The rider's photos during a replayed ride: the camera opens at the given second (the ride
// pauses meanwhile), the picture is taken and posted, and it is stored with the ride's place and
// time; a file that is no picture is reported and the ride goes on.
TEST_F(ReplayCli, APhotoTakenDuringTheRideIsStoredWithItsPlace) {
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString((dir / "photo.jpg").string()), "JPEG"));
    const auto text = write("notes.jpg", "not a picture");
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const fs::path data = dir / "photos";
    const auto r = run("--headless --replay " + ride + " --photo " + (dir / "photo.jpg").string() + "@120 --photo " +
                           text.string() + "@600 --data-dir " + data.string(),
                       dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    const std::string err = slurp(dir / "err");
    EXPECT_NE(err.find("photo stored as"), std::string::npos) << err;
    EXPECT_NE(err.find("photo not stored"), std::string::npos) << err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_GT(j["pause_ms"].get<std::int64_t>(), 0);  // the camera's automatic pauses

    const fs::path db = data / "Documents" / "database.sqlite3";
    const std::string id = std::to_string(j["local_id"].get<int>());
    ASSERT_EQ(queryValue(db, "SELECT count(*) FROM GEOIMAGEDATA WHERE session_id = " + id), "1");
    EXPECT_EQ(queryValue(db, "SELECT width || 'x' || height FROM GEOIMAGEDATA"), "320x240");
    const std::string file = queryValue(db, "SELECT filename FROM GEOIMAGEDATA");
    EXPECT_TRUE(fs::is_regular_file(data / "Documents" / "images" / file)) << file;
    // And in the album that stands in for the phone's.
    std::error_code ec;
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "Photos", ec), fs::directory_iterator()), 1);
    // Taken two minutes into the ride (while the camera steps through its screens), on the
    // ride's track in Manhattan.
    const std::int64_t start = j["start_ms"].get<std::int64_t>() / 1000;
    const std::int64_t taken = std::stoll(queryValue(db, "SELECT timestamp FROM GEOIMAGEDATA"));
    EXPECT_GE(taken, start + 120);
    EXPECT_LE(taken, start + 140);
    EXPECT_NEAR(std::stod(queryValue(db, "SELECT latitude FROM GEOIMAGEDATA")), 40.79, 0.05);
    EXPECT_NEAR(std::stod(queryValue(db, "SELECT longitude FROM GEOIMAGEDATA")), -73.96, 0.05);

    struct Refused {
        std::string arg, says;
    };
    const Refused refused[] = {
        {(dir / "photo.jpg").string(), "FILE@SECONDS"},
        {(dir / "photo.jpg").string() + "@soon", "FILE@SECONDS"},
        {(dir / "photo.jpg").string() + "@-3", "FILE@SECONDS"},
        {(dir / "missing.jpg").string() + "@60", "cannot read"},
    };
    for (const auto& c : refused) {
        const fs::path none = dir / "refused-photo";
        const auto bad = run("--headless --replay " + ride + " --photo " + c.arg + " --data-dir " + none.string(),
                             dir / "err");
        EXPECT_EQ(bad.code, 2) << c.arg;
        EXPECT_NE(slurp(dir / "err").find(c.says), std::string::npos) << slurp(dir / "err");
        EXPECT_FALSE(fs::exists(none / "Documents" / "database.sqlite3")) << c.arg;
    }
}

// The program (or another, `tool`, from the path) started in the background in a process group
// of its own, its console on a pipe; killed with the test, what it started too.
struct Background {
    pid_t pid = -1;
    int console = -1;
    std::string said;

    // `environment`: more "NAME=VALUE" for the program.
    explicit Background(const std::vector<std::string>& args, std::vector<std::string> environment = {},
                        const std::string& tool = {}) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            for (std::string& e : environment) ::putenv(e.data());
            std::vector<char*> argv{const_cast<char*>(tool.empty() ? "fennowlark" : tool.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            if (tool.empty()) ::execv(program().c_str(), argv.data());
            else ::execvp(tool.c_str(), argv.data());
            ::_exit(127);
        }
        if (pid > 0) ::setpgid(pid, pid);  // before anything can be killed, whichever runs first
        ::close(fds[1]);
        console = fds[0];
    }
    ~Background() {
        end();
        if (console >= 0) ::close(console);
    }
    // Waits until the console has said `text`: false after `seconds`, or when the program ended.
    bool waitFor(const std::string& text, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (said.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{console, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
            char buf[4096];
            const ssize_t n = ::read(console, buf, sizeof buf);
            if (n <= 0) return false;
            said.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Killed, as by a crash: nothing of the program runs after it.
    void end() {
        if (pid <= 0) return;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// The program's environment that preloads a file system without locks: flock, and the record lock
// when `recordLockError` is set, fail with these error numbers. Empty when that library is not built.
std::string withoutLocks(int flockError, int recordLockError = 0) {
#ifdef FENNOWLARK_NO_LOCK_FS
    if (!fs::exists(FENNOWLARK_NO_LOCK_FS)) return {};
    return std::string("LD_PRELOAD=") + FENNOWLARK_NO_LOCK_FS + " FENNOWLARK_TEST_FLOCK_ERRNO=" +
           std::to_string(flockError) + " FENNOWLARK_TEST_RECORD_LOCK_ERRNO=" + std::to_string(recordLockError);
#else
    (void)flockError, (void)recordLockError;
    return {};
#endif
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST_F(ReplayCli, OneProgramAtATimePerDataFolderAndAKilledOneLeavesItsRideToResume) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const struct {
        const char* what;
        std::string environment;  // of every program on the folder
    } cases[] = {
        {"flock", ""},
        // Some network and user-space file systems refuse flock: the record lock holds instead.
        {"flock-refused", withoutLocks(ENOLCK)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.what != std::string("flock") && c.environment.empty()) {
            testsupport::caseCannotRunHere(std::string(c.what) + ": the library that refuses locks is not built");
            continue;
        }
        const fs::path data = dir / c.what, db = data / "Documents" / "database.sqlite3";
        // At five times real time the ride takes six minutes: long enough to meet the others.
        Background first({"--headless", "--replay", ride, "--speed", "5", "--data-dir", data.string()}, words(c.environment));
        ASSERT_TRUE(first.waitFor("fennowlark: recording", 120)) << first.said;
        if (!c.environment.empty()) {
            // The folder is held by the record lock alone: the preloaded library reached the program.
            const int probe = ::open((data / "fennowlark.lock").c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0) << "flock was not refused in the program";
            ::flock(probe, LOCK_UN);
            struct flock found {};
            found.l_type = F_WRLCK;
            found.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(probe, F_OFD_GETLK, &found), 0);
            EXPECT_EQ(found.l_type, F_WRLCK);
            ::close(probe);
        }
        const std::string inUse = "fennowlark: cannot use the data folder \"" + data.string() +
                                  "\": it is in use by another fennowlark (process " + std::to_string(first.pid) + ")";
        for (const std::string& second : {"--headless --replay " + ride + " --open-ride delete",
                                          "--screenshot " + (dir / "shot.png").string()}) {
            const auto refused = run(second + " --data-dir " + data.string(), dir / "err", c.environment + " ");
            EXPECT_EQ(refused.code, 2) << second;
            EXPECT_TRUE(refused.out.empty()) << second;
            EXPECT_NE(slurp(dir / "err").find(inUse), std::string::npos) << slurp(dir / "err");
        }
        EXPECT_FALSE(fs::exists(dir / "shot.png"));
        // The first program's ride goes on, open, as it was, with its points.
        EXPECT_EQ(queryValue(db, "SELECT count(*) FROM session_data WHERE is_active = 0"), "1");
        EXPECT_EQ(queryValue(db, "SELECT count(*) FROM gps_data WHERE session_id NOT IN (SELECT session_id FROM session_data)"),
                  "0");

        // Killed: the system lets go of the folder, and the ride it left is offered at the next start.
        first.end();
        const auto next = run("--headless --replay " + ride + " --open-ride resume --data-dir " + data.string(),
                              dir / "err", c.environment + " ");
        ASSERT_EQ(next.code, 0) << slurp(dir / "err");
        EXPECT_NE(slurp(dir / "err").find("was left open by an earlier run: resume"), std::string::npos) << slurp(dir / "err");
        EXPECT_EQ(queryValue(db, "SELECT count(*) FROM session_data"), "1");
        EXPECT_EQ(queryValue(db, "SELECT count(*) FROM session_data WHERE is_active = 0"), "0");
    }
}

// A lock file the holder cannot write keeps the number a program that has ended left in it. A
// second program is refused naming the process that holds the folder now, as the system shows
// it, and never the ended one; where the system cannot tell the holder (a record lock), none. A
// holder that is no fennowlark (the flock tool) is named as what it is, by its command name made
// printable once. On btrfs, whose files stat gives a subvolume's device where the system's lists
// of locks give the file system's, the holder is named all the same.
TEST_F(ReplayCli, ARefusalNamesOnlyTheProcessThatHoldsTheFolderNow) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    enum class Holder { Fennowlark, FlockTool, OddlyNamed };  // the oddly named: perl, named by $0
    testsupport::Ext4Image btrfs("btrfs", testsupport::Ext4Image::kBtrfsBytes);
    const struct {
        const char* what;
        std::string environment;  // of both programs
        const char* holder;       // as the refusal names it, with "(process N)"; "" for none
        Holder holds = Holder::Fennowlark;
        bool onBtrfs = false;
    } cases[] = {
        {"flock", "", "another fennowlark"},
        {"flock-refused", withoutLocks(ENOLCK), ""},
        {"flock-tool", "", "another program, flock", Holder::FlockTool},
        {"odd-name", "", "another program, odd\\x01\\\\name", Holder::OddlyNamed},
        {"btrfs", "", "another fennowlark", Holder::Fennowlark, true},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.what == std::string("flock-refused") && c.environment.empty()) {
            skipped += std::string(c.what) + ": the library that refuses locks is not built; ";
            continue;
        }
        if (c.onBtrfs && !btrfs.mounted()) {
            skipped += std::string(c.what) + ": no btrfs image can be mounted here: " + btrfs.why() + "; ";
            continue;
        }
        const fs::path data = (c.onBtrfs ? fs::path(btrfs.path()) : dir) / c.what, lockFile = data / "fennowlark.lock";
        fs::create_directories(data);
        fs::permissions(data, fs::perms::owner_all);
        std::ofstream(lockFile) << ended << "\n";
        testsupport::ReadOnlyPlace readOnly(lockFile);
        if (!readOnly.made()) {
            skipped += std::string(c.what) + ": " + readOnly.why() + "; ";
            continue;
        }
        Background first =
            c.holds == Holder::FlockTool
                ? Background({"-x", data.string(), "sh", "-c", "echo held >&2; exec sleep 600"}, {}, "flock")
            : c.holds == Holder::OddlyNamed
                ? Background({"-e",
                              "$0 = shift; open(my $f, '<', shift) or die; flock($f, 6) or die; $| = 1; "
                              "print STDERR \"held\\n\"; sleep 600",
                              "odd\x01\\name", data.string()},
                             {}, "perl")
                : Background({"--headless", "--replay", ride, "--speed", "5", "--data-dir", data.string()},
                             words(c.environment));
        ASSERT_TRUE(first.waitFor(c.holds == Holder::Fennowlark ? "fennowlark: recording" : "held", 120)) << first.said;
        const auto refused = run("--headless --replay " + ride + " --open-ride delete --data-dir " + data.string(),
                                 dir / "err", c.environment + " ");
        EXPECT_EQ(refused.code, 2);
        const std::string said = slurp(dir / "err");
        const std::string inUse = "fennowlark: cannot use the data folder \"" + data.string() + "\": it is in use by " +
                                  (*c.holder ? c.holder + std::string(" (process ") + std::to_string(first.pid) + ")"
                                             : std::string("another program")) +
                                  "; one program at a time may use a data folder.";
        EXPECT_NE(said.find(inUse), std::string::npos) << said;
        EXPECT_EQ(said.find("(process " + std::to_string(ended) + ")"), std::string::npos) << said;
        first.end();
    }
    if (!skipped.empty()) CANNOT_RUN_HERE() << skipped;
}

// A lock file that is no regular file is refused at once, saying what it is, with exit code 2. A
// FIFO that the rider may only read held the start for ever: its open for reading waits until
// something writes to it. Bounded: a program that waits is killed after a minute, and fails. A
// symbolic link is never followed, to a device or to a file of the rider's, which stays as it is.
TEST_F(ReplayCli, ALockFileThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const fs::path notes = dir / "notes";
    std::ofstream(notes) << "31337 kept";
    const struct {
        const char* what;
        const char* kind;
        std::function<int(const char*)> make;
    } cases[] = {
        {"fifo", "a FIFO", [](const char* p) { return ::mkfifo(p, 0400); }},
        {"link-to-dev-zero", "a symbolic link", [](const char* p) { return ::symlink("/dev/zero", p); }},
        {"link-to-a-file", "a symbolic link", [&notes](const char* p) { return ::symlink(notes.c_str(), p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir / c.what, lockFile = data / "fennowlark.lock";
        fs::create_directories(data);
        fs::permissions(data, fs::perms::owner_all);
        ASSERT_EQ(c.make(lockFile.c_str()), 0);
        // Root may open anything for writing: the program then runs as nobody, whose folder it is.
        std::string asNobody;
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
            ASSERT_EQ(::lchown(lockFile.c_str(), 65534, 65534), 0);
            asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        for (const std::string& mode : {"--headless --replay " + ride, "--screenshot " + (dir / "shot.png").string()}) {
            SCOPED_TRACE(mode);
            const auto r = run(mode + " --data-dir " + data.string(), dir / "err", "timeout -s KILL 60 " + asNobody);
            EXPECT_EQ(r.code, 2) << slurp(dir / "err");
            EXPECT_TRUE(r.out.empty());
            EXPECT_EQ(slurp(dir / "err"), "fennowlark: cannot use the data folder \"" + data.string() +
                                              "\": its \"fennowlark.lock\" is not a regular file (" + c.kind +
                                              "); remove it.\n");
        }
        EXPECT_FALSE(fs::exists(data / "Documents"));
        EXPECT_FALSE(fs::exists(dir / "shot.png"));
    }
    EXPECT_EQ(slurp(notes), "31337 kept");
}

// Every program takes the folder's own lock beside the lock file's: one that found no room for
// the lock file (no inode left) and one that made it still exclude each other, in either order,
// with flock or with record locks alone. Two data folders whose Documents or Library is a link to
// one folder (or the second's to the first's own) keep each other out the same way, and so do two
// whose ride database is one file: a link to the other's (made before that file is), or a copy of
// the folder made with hard links while the first records, its lock file left out. The one
// refused leaves its folder as it found it: no lock file of its own, nothing else; the first's
// ride stays open with its points.
TEST_F(ReplayCli, TwoProgramsNeverShareAFolderWhateverTheDiskLetThemMake) {
    testsupport::SmallDisk disk("nr_inodes=200,size=64m");
    if (!disk.mounted()) CANNOT_RUN_HERE() << "no small file system can be mounted here: " << disk.why();
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const fs::path data = fs::path(disk.path()) / "data";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all);
    // The second's ride database: its own (or the folder's), or the first's by a link, either way,
    // or by a hard link in a copy of the first's folder.
    enum class Database { Own, LinkToTheFirsts, LinkToTheSeconds, HardLinkedCopy };
    // The database is made while there is room; the rides below only add to it.
    ASSERT_EQ(run("--headless --replay " + ride + " --data-dir " + data.string(), dir / "err").code, 0) << slurp(dir / "err");
    const struct {
        const char* what;
        bool firstMakesIt, secondMakesIt;  // the lock file
        bool recordLocks;                  // flock refused, as on some network file systems
        const char* linked = nullptr;      // two data folders, each with this link to one folder
        bool intoTheFirst = false;         // the second's link names the first's own folder
        Database database = Database::Own;
    } cases[] = {
        {"both make it", true, true, false},
        {"the first finds no room for it", false, true, false},
        {"the second finds no room for it", true, false, false},
        {"neither finds room for it", false, false, false},
        {"record locks, both make it", true, true, true},
        {"record locks, the first finds no room for it", false, true, true},
        {"record locks, the second finds no room for it", true, false, true},
        {"record locks, neither finds room for it", false, false, true},
        {"the two Documents link to one folder", true, true, false, "Documents"},
        {"the two Library link to one folder", true, true, false, "Library"},
        {"the second's Documents links to the first's", true, true, false, "Documents", true},
        {"record locks, the two Documents link to one folder", true, true, true, "Documents"},
        {"the second's database is a link to the first's", true, true, false, nullptr, false, Database::LinkToTheFirsts},
        {"the first's database is a link to the second's", true, true, false, nullptr, false, Database::LinkToTheSeconds},
        {"the second is a copy of the first with hard links", true, true, false, nullptr, false, Database::HardLinkedCopy},
    };
    // Every name under `folder` (a link with where it leads).
    auto contents = [](const fs::path& folder) {
        std::string all;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            all += it->path().string() + (it->is_symlink() ? " -> " + fs::read_symlink(it->path()).string() : "") + "\n";
        return all;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string environment = c.recordLocks ? withoutLocks(ENOLCK) : "";
        if (c.recordLocks && environment.empty()) {
            testsupport::caseCannotRunHere(std::string(c.what) + ": the library that refuses locks is not built");
            continue;
        }
        const bool twoFolders = c.linked || c.database != Database::Own;
        fs::path first = data, second = data, shared;
        if (twoFolders) {
            first = fs::path(disk.path()) / "first";
            second = fs::path(disk.path()) / "second";
            shared = !c.linked ? fs::path() : c.intoTheFirst ? first / c.linked : fs::path(disk.path()) / "shared";
            for (const fs::path& folder : {first, second, shared}) {
                if (folder.empty()) continue;
                fs::remove_all(folder);
                fs::create_directories(folder);
                fs::permissions(folder, fs::perms::owner_all);
            }
        }
        if (c.linked) {
            if (!c.intoTheFirst) fs::create_directory_symlink(shared, first / c.linked);
            fs::create_directory_symlink(shared, second / c.linked);
        }
        // Each database link made while what it names is not made yet.
        const fs::path database = fs::path("Documents") / "database.sqlite3";
        if (c.database == Database::LinkToTheFirsts || c.database == Database::LinkToTheSeconds) {
            const bool fromTheSecond = c.database == Database::LinkToTheFirsts;
            const fs::path from = fromTheSecond ? second : first, to = fromTheSecond ? first : second;
            fs::create_directories(from / "Documents");
            fs::create_directories(to / "Documents");
            fs::create_symlink(to / database, from / database);
        }
        const fs::path lockFile = first / "fennowlark.lock", db = first / database;
        fs::remove(lockFile);
        if (!c.firstMakesIt) disk.fillWithFiles();
        Background running({"--headless", "--replay", ride, "--speed", "5", "--open-ride", "delete", "--data-dir", first.string()},
                           words(environment));
        ASSERT_TRUE(running.waitFor("fennowlark: recording", 120)) << running.said;
        ASSERT_EQ(fs::exists(lockFile), c.firstMakesIt);
        if (c.database == Database::HardLinkedCopy) {
            // As a snapshot backup copies the folder: every file a hard link, the lock file left out.
            fs::remove_all(second);
            ASSERT_EQ(std::system(("cp -al " + first.string() + " " + second.string()).c_str()), 0);
            fs::remove(second / "fennowlark.lock");
            ASSERT_EQ(fs::hard_link_count(db), 2u);
        }
        if (c.firstMakesIt && !c.secondMakesIt) {
            fs::remove(lockFile);
            disk.fillWithFiles();
        }
        if (!c.firstMakesIt && c.secondMakesIt) disk.makeRoom();

        const std::string before = twoFolders ? contents(second) : std::to_string(fs::exists(lockFile)) + slurp(lockFile);
        const std::string rides = queryValue(db, "SELECT count(*) || ' ' || sum(is_active = 0) FROM session_data");
        const auto refused = run("--headless --replay " + ride + " --open-ride delete --data-dir " + second.string(), dir / "err",
                                 environment + " ");
        EXPECT_EQ(refused.code, 2);
        EXPECT_TRUE(refused.out.empty());
        // A record lock's holder is told only by the number it wrote into the file the second read.
        const bool named = !c.recordLocks || (!c.linked && c.firstMakesIt && c.secondMakesIt);
        std::string held = "it is";
        if (c.linked) held = "its \"" + std::string(c.linked) + "\" (\"" + fs::canonical(shared).string() + "\") is";
        if (c.database == Database::LinkToTheFirsts)
            held = "its \"Documents/database.sqlite3\" (\"" + fs::canonical(first / "Documents").string() + "/database.sqlite3\") is";
        // The first made the file its link leads to, and holds it.
        if (c.database == Database::LinkToTheSeconds || c.database == Database::HardLinkedCopy)
            held = "its \"Documents/database.sqlite3\" is";
        const std::string inUse = "fennowlark: cannot use the data folder \"" + second.string() + "\": " + held + " in use by " +
                                  (named ? "another fennowlark (process " + std::to_string(running.pid) + ")"
                                         : std::string("another program")) +
                                  "; one program at a time may use a data folder.";
        EXPECT_NE(slurp(dir / "err").find(inUse), std::string::npos) << slurp(dir / "err");
        EXPECT_EQ(twoFolders ? contents(second) : std::to_string(fs::exists(lockFile)) + slurp(lockFile), before);
        EXPECT_EQ(queryValue(db, "SELECT count(*) || ' ' || sum(is_active = 0) FROM session_data"), rides);
        EXPECT_EQ(queryValue(db, "SELECT count(*) FROM gps_data WHERE session_id NOT IN (SELECT session_id FROM session_data)"),
                  "0");
        running.end();
        disk.makeRoom();
    }
}

// Each file under `folder`, sorted, with a hash of what it holds (a link with where it leads).
std::string filesIn(const fs::path& folder) {
    std::vector<std::string> all;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string line = it->path().string();
        if (it->is_symlink()) line += " -> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) line += " " + std::to_string(std::hash<std::string>{}(slurp(it->path())));
        all.push_back(line);
    }
    std::sort(all.begin(), all.end());
    std::string text;
    for (const std::string& line : all) text += line + "\n";
    return text;
}

// Two data folders whose ride databases are links to two files in one folder share nothing: both
// run, each with its own file, made by the program where its link leads. A third whose link leads
// to the first's file, or to one of its journal files, is refused: they are held, not the folder;
// and so is one whose link leads to a journal name the first has no file under (its log in WAL mode
// leaves "-journal" unused): SQLite would take a database there for the first's journal and delete
// it. The refused make nothing and change nothing there.
TEST_F(ReplayCli, TwoFoldersWhoseDatabasesAreLinksIntoOneFolderBothRun) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::owner_all);
    // A data folder whose ride database is a link to `file` in the shared folder.
    auto linkedTo = [&](const std::string& folder, const std::string& file) {
        const fs::path data = dir / folder;
        fs::create_directories(data / "Documents");
        fs::permissions(data, fs::perms::owner_all);
        fs::create_symlink(shared / file, data / "Documents" / "database.sqlite3");
        return data;
    };
    const fs::path first = linkedTo("first", "first.sqlite3"), second = linkedTo("second", "second.sqlite3");
    Background running({"--headless", "--replay", ride, "--speed", "5", "--data-dir", first.string()});
    ASSERT_TRUE(running.waitFor("fennowlark: recording", 120)) << running.said;

    const auto other = run("--headless --replay " + ride + " --data-dir " + second.string(), dir / "err");
    EXPECT_EQ(other.code, 0) << slurp(dir / "err");
    EXPECT_EQ(queryValue(shared / "second.sqlite3", "SELECT count(*) || ' ' || sum(is_active = 1) FROM session_data"), "1 1");
    EXPECT_EQ(queryValue(shared / "first.sqlite3", "SELECT count(*) || ' ' || sum(is_active = 0) FROM session_data"), "1 1");

    // Held still, so that whatever changes in the shared folder meanwhile is the refused one's doing.
    ASSERT_EQ(::kill(-running.pid, SIGSTOP), 0);
    const std::string before = filesIn(shared);
    for (const char* file : {"first.sqlite3", "first.sqlite3-wal", "first.sqlite3-shm", "first.sqlite3-journal"}) {
        SCOPED_TRACE(file);
        const fs::path third = linkedTo(std::string("third-") + file, file);
        const auto refused = run("--headless --replay " + ride + " --data-dir " + third.string(), dir / "err");
        EXPECT_EQ(refused.code, 2);
        const std::string name = (fs::canonical(shared) / file).string();
        const std::string database = (fs::canonical(shared) / "first.sqlite3").string();
        const std::string held = file == std::string("first.sqlite3-journal")
                                     ? " has the name of a journal file of \"" + database + "\", which is"
                                     : " is";
        EXPECT_EQ(slurp(dir / "err"), "fennowlark: cannot use the data folder \"" + third.string() +
                                          "\": its \"Documents/database.sqlite3\" (\"" + name + "\")" + held +
                                          " in use by another fennowlark (process " + std::to_string(running.pid) +
                                          "); one program at a time may use a data folder.\n");
        EXPECT_EQ(filesIn(shared), before);
    }
    ASSERT_EQ(::kill(-running.pid, SIGCONT), 0);
    EXPECT_EQ(queryValue(shared / "first.sqlite3", "SELECT count(*) || ' ' || sum(is_active = 0) FROM session_data"), "1 1");
}

// A ride database stored under a journal name of another's ("a.sqlite3-journal", "-wal", "-shm"
// beside "a.sqlite3"), as a rider may have moved it there: SQLite opening "a.sqlite3" would take it
// for that one's journal and delete it or write over it. So the data folder whose database is
// "a.sqlite3" is refused, whether the other records (its file held) or not, and the other records
// while "a.sqlite3" lies unused; one whose name would be made there is refused. Neither refused
// program changes a file there, and both keep their rides.
TEST_F(ReplayCli, ADatabaseUnderAnothersJournalNameAndThatOneBothKeepTheirRides) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    // One ride, the whole database in one file (its log written back and gone).
    const fs::path stored = dir / "stored";
    ASSERT_EQ(run("--headless --replay " + ride + " --data-dir " + stored.string(), dir / "err").code, 0)
        << slurp(dir / "err");
    const fs::path storedDb = stored / "Documents" / "database.sqlite3";
    ASSERT_TRUE(execute(storedDb, ""));
    ASSERT_FALSE(fs::exists(storedDb.string() + "-wal"));
    // A data folder whose ride database is a link to `file`.
    auto linkedTo = [&](const fs::path& data, const fs::path& file) {
        fs::create_directories(data / "Documents");
        fs::permissions(data, fs::perms::owner_all);
        fs::create_symlink(file, data / "Documents" / "database.sqlite3");
        return data;
    };
    // The rides of a database file, read from a copy of it alone: SQLite opening it in place
    // would take a database under one of its journal names for its journal.
    auto rides = [&](const fs::path& file) {
        const fs::path copy = dir / "copy" / "rides.sqlite3";
        fs::remove_all(copy.parent_path());
        fs::create_directories(copy.parent_path());
        fs::copy_file(file, copy);
        return queryValue(copy, "SELECT count(*) || ' ' || sum(is_active = 0) FROM session_data");
    };
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const fs::path shared = dir / ("shared" + std::string(suffix));
        fs::create_directories(shared);
        fs::permissions(shared, fs::perms::owner_all);
        const fs::path a = fs::canonical(shared) / "a.sqlite3", named = a.string() + suffix;
        fs::copy_file(storedDb, a);
        fs::copy_file(storedDb, named);
        const fs::path first = linkedTo(dir / ("a" + std::string(suffix)), a),
                       other = linkedTo(dir / ("f" + std::string(suffix)), named);
        const std::string before = filesIn(shared);
        const std::string anotherDatabase = "its \"Documents/database.sqlite3" + std::string(suffix) + "\" (\"" +
                                            named.string() + "\") is ";
        const std::string refusedA = "fennowlark: cannot use the data folder \"" + first.string() + "\": " + anotherDatabase;

        // Neither runs: the one on "a.sqlite3" is refused.
        auto alone = run("--headless --replay " + ride + " --data-dir " + first.string(), dir / "err");
        EXPECT_EQ(alone.code, 2);
        EXPECT_EQ(slurp(dir / "err"), refusedA +
                                          "another database, which SQLite would take for this one's journal file and destroy; "
                                          "give it another name.\n");
        EXPECT_EQ(filesIn(shared), before);

        // The other records, held still: the one on "a.sqlite3" is refused, naming it.
        Background recording({"--headless", "--replay", ride, "--speed", "5", "--data-dir", other.string()});
        ASSERT_TRUE(recording.waitFor("fennowlark: recording", 120)) << recording.said;
        ASSERT_EQ(::kill(-recording.pid, SIGSTOP), 0);
        const std::string whileRecording = filesIn(shared);
        const auto refused = run("--headless --replay " + ride + " --data-dir " + first.string(), dir / "err");
        EXPECT_EQ(refused.code, 2);
        EXPECT_EQ(slurp(dir / "err"), refusedA + "in use by another fennowlark (process " + std::to_string(recording.pid) +
                                          "); one program at a time may use a data folder.\n");
        EXPECT_EQ(filesIn(shared), whileRecording);
        recording.end();

        // Its name made under a journal name of a database no one uses: refused, nothing made.
        const fs::path b = fs::canonical(shared) / "b.sqlite3";
        fs::copy_file(storedDb, b);
        const fs::path third = linkedTo(dir / ("b" + std::string(suffix)), b.string() + suffix);
        const auto made = run("--headless --replay " + ride + " --data-dir " + third.string(), dir / "err");
        EXPECT_EQ(made.code, 2);
        EXPECT_EQ(slurp(dir / "err"), "fennowlark: cannot use the data folder \"" + third.string() +
                                          "\": its \"Documents/database.sqlite3\" (\"" + b.string() + suffix +
                                          "\") has the name of a journal file of \"" + b.string() +
                                          "\": SQLite would take a database there for that one's journal file and destroy "
                                          "it; give it another name.\n");
        EXPECT_FALSE(fs::exists(b.string() + suffix));

        // Both keep their rides: "a.sqlite3" as it was, the other with the ride it was recording.
        EXPECT_EQ(slurp(a), slurp(storedDb));
        EXPECT_EQ(rides(a), "1 0");
        EXPECT_EQ(queryValue(named, "SELECT count(*) || ' ' || sum(is_active = 0) FROM session_data"), "2 1");
    }
}

// A data folder that cannot be made is refused before anything runs, with the system's reason:
// a full ext4 disk of 1 KiB blocks, a read-only file system, a folder the rider may not write in.
TEST_F(ReplayCli, ADataFolderThatCannotBeMadeIsRefusedWithTheSystemsReason) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    testsupport::Ext4Image full;
    if (full.mounted()) full.fill();
    testsupport::SmallDisk small("size=1m");
    std::unique_ptr<testsupport::ReadOnlyView> readOnly;
    if (small.mounted()) readOnly = std::make_unique<testsupport::ReadOnlyView>(small.path());
    // Root may write anywhere: the program then runs as nobody.
    const fs::path closed = dir / "closed";
    fs::create_directories(closed);
    fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    const std::string asNobody = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string readOnlyPath = readOnly && readOnly->made() ? readOnly->path() : "";
    const struct {
        const char* what;
        std::string data;  // empty: this machine cannot make what it lies in
        std::string why;   // of that
        std::string prefix;
        std::string says;  // in brackets after "it cannot be created"
    } cases[] = {
        {"a full disk", full.mounted() ? full.path() + "/x" : "", full.why(), "", "No space left on device"},
        {"a read-only file system", readOnlyPath.empty() ? "" : readOnlyPath + "/x", readOnly ? readOnly->why() : small.why(),
         "", "Read-only file system"},
        // The folder that could not be made is named when it is not the data folder itself.
        {"a read-only file system, two folders down", readOnlyPath.empty() ? "" : readOnlyPath + "/rides/x",
         readOnly ? readOnly->why() : small.why(), "", "\"" + readOnlyPath + "/rides\": Read-only file system"},
        {"a folder the rider may not write in", (closed / "x").string(), "", asNobody, "Permission denied"},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.data.empty()) {
            skipped += std::string(c.what) + ": " + c.why + "; ";
            continue;
        }
        const auto r = run("--headless --replay " + ride + " --data-dir " + c.data, dir / "err", c.prefix);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(slurp(dir / "err"),
                  "fennowlark: cannot use the data folder \"" + c.data + "\": it cannot be created (" + c.says + ").\n");
        EXPECT_FALSE(fs::exists(c.data));
    }
    if (!skipped.empty()) CANNOT_RUN_HERE() << skipped;
}

// A full disk of 1 KiB blocks, as mkfs makes them on a small partition or card (ext4, and ext2 and
// ext3, whose files take no fallocate): the replay is told the full disk (or records, where the
// database's room holds the ride), never ended by a signal, and once there is room the next replay
// records. A folder with a ride, on a disk filled after it (with some room given back), and a
// never-used folder with a little room given back, started twice.
TEST_F(ReplayCli, AFullDiskOfSmallBlocksIsToldNeverASignalAndRecordsOnceThereIsRoom) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const struct {
        const char* what;
        const char* type;
        bool rideBefore;
        long long given;
        int starts;
    } cases[] = {
        {"a ride stored, the disk filled", "ext4", true, 0, 1},
        {"a ride stored, the disk filled, 10 KiB given back", "ext4", true, 10 << 10, 1},
        {"a never-used folder, 16 KiB given back", "ext4", false, 16 << 10, 2},
        {"a never-used folder, 16 KiB given back", "ext2", false, 16 << 10, 2},
        {"a never-used folder, 28 KiB given back", "ext2", false, 28 << 10, 2},
        {"a never-used folder, 16 KiB given back", "ext3", false, 16 << 10, 2},
        {"a never-used folder, 28 KiB given back", "ext3", false, 28 << 10, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ": " + c.what);
        testsupport::Ext4Image disk(c.type);
        if (!disk.mounted()) CANNOT_RUN_HERE() << "no " << c.type << " image can be mounted here: " << disk.why();
        const fs::path data = fs::path(disk.path()) / "data";
        fs::create_directories(data);
        fs::permissions(data, fs::perms::owner_all);
        const std::string replay = "--headless --replay " + ride + " --open-ride delete --data-dir " + data.string();
        if (c.rideBefore) ASSERT_EQ(run(replay, dir / "err").code, 0) << slurp(dir / "err");
        disk.fill();
        disk.giveBack(c.given);
        for (int start = 1; start <= c.starts; ++start) {
            SCOPED_TRACE(start);
            const auto full = run(replay, dir / "err");
            const std::string said = slurp(dir / "err");
            // 0: it fitted; 1: nothing could be stored; 3: stored up to where the room ended.
            EXPECT_TRUE(full.code == 0 || full.code == 1 || full.code == 3) << full.code << "\n" << said;
            if (full.code != 0) EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
            EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;  // a signal, as the sanitizer reports it
        }
        disk.makeRoom();
        const auto roomy = run(replay, dir / "err");
        ASSERT_EQ(roomy.code, 0) << slurp(dir / "err");
        EXPECT_GT(nlohmann::json::parse(roomy.out)["points_stored"].get<int>(), 0);
    }
}

// A file system that takes no lock at all: the program says so once, and records all the same.
TEST_F(ReplayCli, AFolderThatTakesNoLockIsSaidOnceAndUsed) {
    const std::string environment = withoutLocks(ENOLCK, ENOLCK);
    if (environment.empty()) CANNOT_RUN_HERE() << "the library that refuses locks is not built";
    const fs::path data = dir / "data";
    const auto r = run("--headless --replay " + std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx --data-dir " +
                           data.string(),
                       dir / "err", environment + " ");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    EXPECT_EQ(nlohmann::json::parse(r.out)["local_id"], 1);
    const std::string said = slurp(dir / "err");
    const std::string line = "fennowlark: no lock can be taken on the data folder \"" + data.string() +
                             "\" (its file system refuses locks: No locks available): nothing keeps a second "
                             "fennowlark from using it at the same time, so run only one on it\n";
    const auto at = said.find(line);
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find("no lock can be taken", at + line.size()), std::string::npos) << said;  // once
}

TEST_F(ReplayCli, ADamagedDatabaseIsSetAsideAndTheRiderToldWhereItLies) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const fs::path data = dir / "data", db = data / "Documents" / "database.sqlite3";
    ASSERT_EQ(run("--headless --replay " + ride + " --data-dir " + data.string(), dir / "err").code, 0) << slurp(dir / "err");
    {
        // Everything into the file itself, then it loses its second half.
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
    }
    const auto half = fs::file_size(db) / 2;
    fs::resize_file(db, half);

    const auto r = run("--headless --replay " + ride + " --data-dir " + data.string(), dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");  // riding goes on, in a new database
    const std::string said = slurp(dir / "err");
    const std::string line = "fennowlark: the ride database \"" + db.string() +
                             "\" was damaged and could not be opened; it is kept as \"" + db.string() + ".corrupt\"";
    const auto at = said.find(line);
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.find(line, at + 1), std::string::npos);  // one line
    EXPECT_EQ(fs::file_size(db.string() + ".corrupt"), half);
    EXPECT_EQ(queryValue(db, "SELECT count(*) FROM session_data"), "1");
    const std::string events = slurp(data / "analytics.jsonl");
    EXPECT_NE(events.find("\"event\":\"Error.Database.OpenFailed\""), std::string::npos) << events;
}

TEST_F(ReplayCli, StorageThatCannotBeWrittenIsNamedAndNothingIsRecorded) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    struct Case {
        const char* what;
        const char* readOnly;  // under the data folder, or null
        const char* says;      // after the database's folder or file
    };
    const Case cases[] = {
        {"read-only-data-folder", ".", "Documents\" cannot be written: "},
        {"read-only-database-file", "Documents/database.sqlite3", "Documents/database.sqlite3\" cannot be written: "},
        {"folder-in-the-databases-place", nullptr, "Documents/database.sqlite3\" is a folder, not the ride database file"},
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir / c.what, db = data / "Documents" / "database.sqlite3";
        if (c.readOnly)
            ASSERT_EQ(run("--headless --replay " + ride + " --data-dir " + data.string(), dir / "err").code, 0);
        else
            fs::create_directories(db);
        const std::string before = queryValue(db, "SELECT count(*) FROM session_data");
        std::unique_ptr<testsupport::ReadOnlyPlace> locked;
        if (c.readOnly) {
            locked = std::make_unique<testsupport::ReadOnlyPlace>(data / c.readOnly);
            if (!locked->made()) {
                skipped += std::string(c.what) + ": " + locked->why() + "; ";
                continue;
            }
        }
        const auto r = run("--headless --replay " + ride + " --data-dir " + data.string(), dir / "err");
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.empty());
        const std::string said = slurp(dir / "err");
        const std::string cause = "fennowlark: no ride can be recorded: ";
        EXPECT_NE(said.find(cause), std::string::npos) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(queryValue(db, "SELECT count(*) FROM session_data"), before);
    }
    if (!skipped.empty()) CANNOT_RUN_HERE() << skipped;
}

// What a full disk of small blocks leaves of a ride whose row it took and whose first save it
// refused: the ride open, its row without start, end or figures, and its first points (or none).
// The next run closes it: it begins with its first stored point and ends with its last (the run's
// clock, on the track's own day, lies before them); with nothing of it stored it is removed
// instead of kept as a ride of 1970, and so is one that kept its start and nothing else (what a run
// told "nothing of it is stored" leaves).
TEST_F(ReplayCli, ARideLeftOpenWithoutItsStartBeginsWithItsFirstStoredPoint) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const struct {
        const char* what;
        int points;
        bool keepsStart;
    } cases[] = {{"its-first-points-stored", 10, false},
                 {"nothing-of-it-stored", 0, false},
                 {"its-start-and-nothing-else", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir / c.what, db = data / "Documents" / "database.sqlite3";
        ASSERT_EQ(run("--headless --replay " + ride + " --data-dir " + data.string(), dir / "err").code, 0)
            << slurp(dir / "err");
        std::string leave = std::string("UPDATE session_data SET is_active = 0, ") +
                            (c.keepsStart ? "" : "start_timestamp = -1, ") +
                            "end_timestamp = -1, last_saved_timestamp = -1, duration = 0, distance = 0; DELETE FROM gps_data WHERE "
                            "gps_data_id NOT IN (SELECT gps_data_id FROM gps_data ORDER BY gps_data_id LIMIT " +
                            std::to_string(c.points) + ");";
        for (const char* samples : {"speed", "heartrate", "cadence"})
            leave += std::string("DELETE FROM ") + samples +
                     " WHERE timestamp * 1000 > (SELECT coalesce(max(unix_timestamp), 0) FROM gps_data);";
        ASSERT_TRUE(execute(db, leave));
        const std::string first = queryValue(db, "SELECT min(unix_timestamp) FROM gps_data");
        const std::string last = queryValue(db, "SELECT max(unix_timestamp) FROM gps_data");
        const std::string lastDuration = queryValue(db, "SELECT session_timestamp FROM gps_data ORDER BY gps_data_id DESC LIMIT 1");
        const std::string lastDistance = queryValue(db, "SELECT distanceInMeter FROM gps_data ORDER BY gps_data_id DESC LIMIT 1");

        const auto next = run("--headless --replay " + ride + " --open-ride close --data-dir " + data.string(), dir / "err");
        ASSERT_EQ(next.code, 0) << slurp(dir / "err");
        EXPECT_EQ(nlohmann::json::parse(next.out)["local_id"], 2);  // the run's own ride
        const std::string said = slurp(dir / "err");
        if (c.points == 0) {
            EXPECT_NE(said.find("fennowlark: ride 1 was left open by an earlier run with nothing of it stored: removed"),
                      std::string::npos)
                << said;
            EXPECT_EQ(queryValue(db, "SELECT count(*) FROM session_data WHERE session_id = 1"), "0");
            EXPECT_EQ(queryValue(db, "SELECT count(*) FROM gps_data WHERE session_id = 1"), "0");
            continue;
        }
        EXPECT_NE(said.find("fennowlark: ride 1 was left open by an earlier run: close"), std::string::npos) << said;
        const auto ms = [](const std::string& v) { return std::stoll(v); };
        EXPECT_EQ(queryValue(db, "SELECT is_active FROM session_data WHERE session_id = 1"), "1");
        EXPECT_EQ(ms(queryValue(db, "SELECT start_timestamp FROM session_data WHERE session_id = 1")), ms(first) / 1000 * 1000);
        const long long end = ms(queryValue(db, "SELECT end_timestamp FROM session_data WHERE session_id = 1"));
        EXPECT_EQ(end, (ms(last) + 999) / 1000 * 1000);
        EXPECT_EQ(ms(queryValue(db, "SELECT max(unix_timestamp) FROM gps_data WHERE session_id = 1")), end);
        // The figures of its last stored point, and less than a second more of moving time.
        const long long duration = ms(queryValue(db, "SELECT duration FROM session_data WHERE session_id = 1"));
        EXPECT_GE(duration, ms(lastDuration));
        EXPECT_LT(duration, ms(lastDuration) + 1000);
        EXPECT_DOUBLE_EQ(std::stod(queryValue(db, "SELECT distance FROM session_data WHERE session_id = 1")),
                         std::stod(lastDistance));
    }
}

// A ride truly left open, in a data folder that cannot be written: whatever --open-ride answers,
// nothing of it can be stored, so the run ends at once as any run there does (exit code 1, the
// cause named) and says that the ride stays open; it is left exactly as it was stored.
TEST_F(ReplayCli, ARideLeftOpenWhereNothingCanBeWrittenStaysOpenWhateverTheAnswer) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const fs::path data = dir / "left-open", db = data / "Documents" / "database.sqlite3";
    ASSERT_EQ(run("--headless --replay " + ride + " --data-dir " + data.string(), dir / "err").code, 0) << slurp(dir / "err");
    ASSERT_TRUE(execute(db, "UPDATE session_data SET is_active = 0, end_timestamp = -1"));  // as a killed run leaves it
    const std::string row = "SELECT is_active || ' ' || end_timestamp || ' ' || duration FROM session_data";
    const std::string before = queryValue(db, row);
    testsupport::ReadOnlyPlace locked(data);
    if (!locked.made()) CANNOT_RUN_HERE() << locked.why();
    for (const std::string answer : {"resume", "add-pause", "close", "delete"}) {
        SCOPED_TRACE(answer);
        const auto r = run("--headless --replay " + ride + " --open-ride " + answer + " --data-dir " + data.string(),
                           dir / "err");
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.empty());
        const std::string said = slurp(dir / "err");
        EXPECT_NE(said.find("fennowlark: no ride can be recorded: "), std::string::npos) << said;
        EXPECT_NE(said.find("fennowlark: ride 1 was left open by an earlier run and stays open: --open-ride " + answer +
                            " is not done where nothing can be written\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(queryValue(db, row), before);
    }
}

// A ride left open by a killed run, met on a disk that is full: each answer is stored, or the run
// names the ride and the system's reason, ends with exit code 1 and leaves the ride as it was
// stored; an answer is never said to be done when it was not. The delete finds no room; a close
// takes the room kept for the ends of rides, and without it is refused too; a resumed ride (the
// time away added or not) stores nothing more and is told as any ride the disk stops taking.
TEST_F(ReplayCli, AnAnswerToARideLeftOpenOnAFullDiskIsStoredOrToldWithTheReason) {
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const std::string row = "SELECT is_active || ' ' || end_timestamp FROM session_data WHERE session_id = 1";
    const struct {
        const char* answer;
        bool reserveKept;  // the room kept beside the database for the ends of rides
        int code;  // 0: 1 or 3, as its own ride finds no room at its row or later
        const char* says;
        bool closed;  // the ride's row afterwards
    } cases[] = {
        {"delete", true, 1, "ride 1 was left open by an earlier run and stays open: --open-ride delete could not be stored: ", false},
        {"close", false, 1, "ride 1 was left open by an earlier run and stays open: --open-ride close could not be stored: ", false},
        {"close", true, 0, "ride 1 was left open by an earlier run: close\n", true},
        {"resume", true, 3, "ride 1 could not be stored whole: ", false},
        {"add-pause", true, 3, "ride 1 could not be stored whole: ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.reserveKept ? "" : ", no room kept"));
        testsupport::SmallDisk disk("size=16m");
        if (!disk.mounted()) CANNOT_RUN_HERE() << "no small file system can be mounted here: " << disk.why();
        const fs::path data = fs::path(disk.path()) / "data", db = data / "Documents" / "database.sqlite3";
        fs::create_directories(data);
        fs::permissions(data, fs::perms::owner_all);
        ASSERT_EQ(run("--headless --replay " + ride + " --data-dir " + data.string(), dir / "err").code, 0) << slurp(dir / "err");
        ASSERT_TRUE(execute(db, "UPDATE session_data SET is_active = 0, end_timestamp = -1"));  // as a killed run leaves it
        {
            // The log and its index stay as a killed run leaves them, so the full disk is met by
            // the answer's write, not by the opening.
            sqlite3* h = nullptr;
            int persist = 1;
            ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
            sqlite3_file_control(h, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
            ASSERT_EQ(sqlite3_exec(h, "SELECT count(*) FROM session_data", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(h);
        }
        if (!c.reserveKept) fs::remove(db.string() + ".reserve");
        const std::string before = queryValue(db, row);
        ASSERT_EQ(before, "0 -1");
        disk.fillWithData();
        disk.fillWithFiles();

        const auto r = run("--headless --replay " + ride + " --open-ride " + c.answer + " --data-dir " + data.string(),
                           dir / "err");
        const std::string said = slurp(dir / "err");
        if (c.code != 0) EXPECT_EQ(r.code, c.code) << said;
        else EXPECT_TRUE(r.code == 1 || r.code == 3) << r.code << "\n" << said;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(said.find(std::string("fennowlark: ") + c.says), std::string::npos) << said;
        EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
        if (c.code == 1) EXPECT_EQ(said.find("was left open by an earlier run: "), std::string::npos) << said;
        disk.makeRoom();
        if (c.closed) EXPECT_EQ(queryValue(db, row).substr(0, 2), "1 ");
        else EXPECT_EQ(queryValue(db, row), before);
        EXPECT_EQ(queryValue(db, "SELECT count(*) FROM session_data WHERE session_id = 1"), "1");
    }
}

TEST_F(ReplayCli, RefusedInputStartsNothing) {
    const fs::path data = dir / "refused";
    const auto r = run("--headless --replay " + write("empty.gpx", "").string() + " --data-dir " + data.string(),
                       dir / "err");
    EXPECT_EQ(r.code, 2);
    EXPECT_FALSE(fs::exists(data / "Documents" / "database.sqlite3"));
    EXPECT_FALSE(fs::exists(data / "analytics.jsonl"));
}

}  // namespace

TEST_F(ReplayCli, AScriptedBatteryPausesTheRideAtFivePercent) {
    // 15 % after 10 minutes, 5 % after 20: the ride stops counting there.
    const std::string ride = std::string(FENNOWLARK_SHARED_RIDES) + "/ride-10km.gpx";
    const auto r = run("--headless --replay " + ride + " --battery 100,15,5@600 --data-dir " + (dir / "b").string(), dir / "err");
    ASSERT_EQ(r.code, 0) << slurp(dir / "err");
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_LT(j["duration_ms"].get<std::int64_t>(), 1200000);
    EXPECT_GT(j["duration_ms"].get<std::int64_t>(), 1150000);
    const auto file = write("battery.txt", "0 80\n# the charger never comes\n30 60 charging\n");
    EXPECT_EQ(run("--headless --replay " + ride + " --battery " + file.string(), dir / "err").code, 0);

    for (const char* bad : {"100,x@5", "50@0", "nowhere.txt"}) {
        EXPECT_EQ(run(std::string("--headless --battery ") + bad, dir / "err").code, 2) << bad;
        EXPECT_NE(slurp(dir / "err").find("battery"), std::string::npos) << bad;
    }
}

// A ride left open in New York (the first 400 fixes of the 10 km ride, 2013), taken up by a
// replay of another track in Stuttgart: six years later as recorded, or the next day. The pause is
// the time between the two as it was, however long; "Add" adds the time away when the ride's
// moving time can hold it (a day: yes; six years: no, the ride goes on as without it), and the
// straight line to the other continent never, as no fix could have made it in that time. Both
// rides' own way and the later track's heart rate and cadence make the ride.
TEST_F(ReplayCli, ARideTakenUpOnALaterTrackPausesForTheTimeBetweenAndAddsNoWayNoFixCouldMake) {
    const std::string rides = FENNOWLARK_SHARED_RIDES;
    std::string ten = slurp(rides + "/ride-10km.gpx");
    std::size_t cut = 0;
    for (int i = 0; i < 400; ++i) cut = ten.find("</trkpt>", cut) + 8;
    const fs::path head = write("head.gpx", ten.substr(0, cut) + "</trkseg></trk></gpx>");
    const std::string later = slurp(rides + "/phone-ride-21km-hr-cadence.gpx");
    std::string nextDay = later;
    for (std::size_t at = 0; (at = nextDay.find("2019-04-18T", at)) != std::string::npos;) nextDay.replace(at, 11, "2013-05-01T");
    const fs::path stuttgart = rides + "/phone-ride-21km-hr-cadence.gpx", stuttgartNextDay = write("next-day.gpx", nextDay);
    const auto alone = nlohmann::json::parse(run("--headless --replay " + stuttgart.string(), dir / "err").out);

    const struct {
        const char* answer;
        fs::path track;
        bool timeAdded;
    } cases[] = {{"resume", stuttgart, false},
                 {"add-pause", stuttgart, false},
                 {"resume", stuttgartNextDay, false},
                 {"add-pause", stuttgartNextDay, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " " + c.track.filename().string());
        const fs::path data = dir / ("left-" + std::to_string(++n)), db = data / "Documents" / "database.sqlite3";
        const auto first = run("--headless --replay " + head.string() + " --data-dir " + data.string(), dir / "err");
        ASSERT_EQ(first.code, 0) << slurp(dir / "err");
        const auto left = nlohmann::json::parse(first.out);
        ASSERT_TRUE(execute(db, "UPDATE session_data SET is_active = 0, end_timestamp = -1"));  // as a kill leaves it
        const auto r = run("--headless --replay " + c.track.string() + " --open-ride " + c.answer + " --data-dir " +
                               data.string(),
                           dir / "err");
        ASSERT_EQ(r.code, 0) << slurp(dir / "err");
        const auto j = nlohmann::json::parse(r.out);
        EXPECT_EQ(j["local_id"], 1);
        const auto ms = [&j](const char* key) { return j[key].get<std::int64_t>(); };
        const auto laterStart =
            nlohmann::json::parse(run("--headless --replay " + c.track.string(), dir / "err").out)["start_ms"].get<std::int64_t>();
        const std::int64_t away = laterStart - left["end_ms"].get<std::int64_t>();
        const std::int64_t moving = left["duration_ms"].get<std::int64_t>() + alone["duration_ms"].get<std::int64_t>();
        EXPECT_NEAR(ms("duration_ms") - (c.timeAdded ? away : 0), moving, 2000);
        EXPECT_EQ(ms("pause_ms"), ms("end_ms") - ms("start_ms") - ms("duration_ms"));
        if (c.track == stuttgart) EXPECT_GT(ms("pause_ms"), 5LL * 365 * 86'400'000);  // not 2 147 483 647
        EXPECT_NEAR(j["distance_m"].get<double>(), left["distance_m"].get<double>() + alone["distance_m"].get<double>(), 2.0);
        EXPECT_EQ(j["avg_heart_rate"], alone["avg_heart_rate"]);
        EXPECT_EQ(j["max_cadence"], alone["max_cadence"]);
    }
}
