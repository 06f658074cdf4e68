// GPX and NMEA reading: the largest shared ride (5517 points, 1.1 MB) and an NMEA log of the
// same ride; the 10-hour synthetic ride (36 000 points, 8.4 MB) read from its file as the replay
// reads it; the replay's conversion of every point into a location.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/location/GpxReader.h"
#include "platform/location/NmeaReader.h"
#include "platform/location/ReplayLocationSource.h"
#include "platform/location/Track.h"
#include "support/TempFolder.h"

namespace {

// Reads the file once, in binary mode so that the bytes stay unchanged. If it cannot be opened the
// text is empty, and the point count check in the benchmarks that parse it reports the error.
const std::string& largestRide() {
    static const std::string text = [] {
        std::ifstream in(std::string(FENNOWLARK_SHARED_RIDES) + "/ride-45km-cadence.gpx", std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }();
    return text;
}

// Frames an NMEA sentence. The checksum covers only the body between "$" and "*" and is written as
// two upper-case hex digits. With the line end that makes five characters and the closing zero,
// which fit in the buffer of eight.
std::string sentence(const std::string& body) {
    char cs[8];
    std::snprintf(cs, sizeof cs, "*%02X\r\n", platform::NmeaReader::checksum(body));
    return "$" + body + cs;
}

// The same ride as an NMEA log: one GGA and one RMC per point.
const std::string& largestRideAsNmea() {
    // Built once from the parsed GPX ride, at the first call and so outside the timed loop.
    static const std::string text = [] {
        auto r = platform::GpxReader::parse(largestRide());
        std::string out;
        for (const auto& p : r.track.points) {
            long long t = static_cast<long long>(p.time);
            // Splits the time into whole days and the second of the day. For t = 100 000 that is
            // day 1 and 13 600 s, written as 034640.00.
            long long days = t / 86400, sod = t % 86400;
            char tod[48], lat[48], lon[48], date[48];
            std::snprintf(tod, sizeof tod, "%02lld%02lld%02lld.00", sod / 3600, sod / 60 % 60, sod % 60);
            // The numbers are written without a sign, as the letter N, S, E or W carries it.
            double alat = p.latitude < 0 ? -p.latitude : p.latitude, alon = p.longitude < 0 ? -p.longitude : p.longitude;
            // NMEA joins whole degrees and minutes: 48.2 becomes 4812.0000,N. Longitude has three
            // digits for the degrees, so 16.37 becomes 01622.2000,E.
            std::snprintf(lat, sizeof lat, "%02d%07.4f,%c", int(alat), (alat - int(alat)) * 60, p.latitude < 0 ? 'S' : 'N');
            std::snprintf(lon, sizeof lon, "%03d%07.4f,%c", int(alon), (alon - int(alon)) * 60, p.longitude < 0 ? 'W' : 'E');
            // civil date from days since 1970
            long long z = days + 719468, era = z / 146097, doe = z - era * 146097;
            // The calculation uses years that begin in March, which puts the leap day at the end.
            // For day 0 the year of the era is 369 and the day of that year 306.
            long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365, doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
            // Months count from March as 0, so 306 gives month 10 and day 1, which is turned into
            // January.
            long long mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
            // January and February belong to the next calendar year: 369 + 4 * 400 + 1 = 1970.
            long long y = yoe + era * 400 + (m <= 2);
            std::snprintf(date, sizeof date, "%02lld%02lld%02lld", d, m, y % 100);
            // A point without an elevation is written as 0 m.
            out += sentence(std::string("GPGGA,") + tod + "," + lat + "," + lon + ",1,08,0.9," +
                            std::to_string(p.elevation.value_or(0)) + ",M,,M,,");
            // RMC carries the date, which GGA lacks, while GGA carries the altitude. Both have the
            // same time and position, and the parse benchmark expects one point per pair.
            out += sentence(std::string("GPRMC,") + tod + ",A," + lat + "," + lon + ",12.5,87.0," + date + ",,,A");
        }
        return out;
    }();
    return text;
}

void BM_GpxParseLargestRide(benchmark::State& state) {
    const std::string& text = largestRide();
    for (auto _ : state) {
        auto r = platform::GpxReader::parse(text);
        if (!r.ok() || r.track.points.size() != 5517) state.SkipWithError("unexpected parse result");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * 5517);
}
BENCHMARK(BM_GpxParseLargestRide)->Unit(benchmark::kMillisecond);

// The 10-hour ride of the whole-process measurement (synthetic_ride.py, seed 7), written once a
// run in a folder of its own.
const std::string& tenHourRideFile() {
    // Declared before the path because the initialiser below uses the folder.
    static const testsupport::TempFolder folder("fennowlark-bench-gpx");
    static const std::string path = [] {
        const auto file = folder / "ride10h.gpx";
        if (!std::filesystem::exists(file)) {
            const auto script = std::filesystem::path(__FILE__).parent_path() / "synthetic_ride.py";
            // The script writes to a .part file that is renamed only if it succeeds, so a
            // half-written ride does not get the final name.
            const std::string command = "python3 '" + script.string() + "' 10 '" + file.string() + ".part' 7 && mv '" +
                                        file.string() + ".part' '" + file.string() + "'";
            // An empty path tells the benchmark that the script failed; it then skips with an
            // error.
            if (std::system(command.c_str()) != 0) return std::string();
        }
        return file.string();
    }();
    return path;
}

// Times the file access together with the parsing, unlike BM_GpxParseLargestRide, which works on
// text already in memory.
void BM_GpxReadTenHourRideFile(benchmark::State& state) {
    const std::string& path = tenHourRideFile();
    if (path.empty()) {
        state.SkipWithError("cannot write the 10-hour ride");
        return;
    }
    for (auto _ : state) {
        auto r = platform::readTrackFile(path);
        if (!r.ok() || r.track.points.size() != 36000) state.SkipWithError("unexpected read result");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    state.SetItemsProcessed(state.iterations() * 36000);
}
BENCHMARK(BM_GpxReadTenHourRideFile)->Unit(benchmark::kMillisecond);

void BM_NmeaParseLargestRide(benchmark::State& state) {
    const std::string& text = largestRideAsNmea();
    for (auto _ : state) {
        auto r = platform::NmeaReader::parse(text);
        // The error is read only when the parse failed; a parse that succeeds with another number
        // of points has its own message.
        if (!r.ok() || r.track.points.size() != 5517) state.SkipWithError(r.ok() ? "wrong count" : r.error->describe().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * 5517);
}
BENCHMARK(BM_NmeaParseLargestRide)->Unit(benchmark::kMillisecond);

void BM_ReplayLocationsOfLargestRide(benchmark::State& state) {
    // Parsed once before the loop, so only the conversion of points into locations is timed. One
    // pass converts the whole ride, and the item count turns that into points per second.
    auto r = platform::GpxReader::parse(largestRide());
    for (auto _ : state)
        for (std::size_t i = 0; i < r.track.points.size(); ++i)
            benchmark::DoNotOptimize(platform::ReplayLocationSource::locationFor(r.track, i, 0));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(r.track.points.size()));
}
BENCHMARK(BM_ReplayLocationsOfLargestRide)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
