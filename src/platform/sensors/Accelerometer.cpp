/*
 * Chooses the source of acceleration samples and parses recorded samples from CSV text. The
 * installed factory sits behind one mutex shared by its setter, its query and create(), which
 * falls back on the IIO source when no factory is set or the factory answers null. The CSV reader
 * answers either a recording with samples or one that holds an error and no samples.
 */
#include "platform/sensors/Accelerometer.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/Files.h"
#include "platform/sensors/IioAccelerometer.h"

namespace platform::sensors {

namespace {
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
Accelerometer::Factory& installedFactory() {
    // Allocated once and not deleted, so code that runs during static destruction still finds it.
    static auto* f = new Accelerometer::Factory();
    return *f;
}
}  // namespace

std::shared_ptr<Accelerometer> Accelerometer::create() {
    // The factory is copied under the lock and called outside it: a factory that itself calls
    // setFactory() or hasFactory() would otherwise deadlock on the mutex.
    Factory f;
    {
        std::lock_guard lock(factoryMutex());
        f = installedFactory();
    }
    if (f)
        if (auto a = f()) return a;
    return std::make_shared<IioAccelerometer>();
}

void Accelerometer::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    installedFactory() = std::move(factory);
}

bool Accelerometer::hasFactory() {
    std::lock_guard lock(factoryMutex());
    return static_cast<bool>(installedFactory());
}

AccelerometerRecording readAccelerometerCsv(const std::string& text) {
    AccelerometerRecording r;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool headerSeen = false;
    auto fail = [&](const std::string& why) {
        AccelerometerRecording bad;
        bad.error = "line " + std::to_string(number) + ": " + why;
        return bad;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
        double v[4];
        const char* p = line.c_str();
        bool parsed = true;
        for (int i = 0; i < 4 && parsed; ++i) {
            char* end = nullptr;
            v[i] = std::strtod(p, &end);
            if (end == p) {
                parsed = false;
                break;
            }
            p = end;
            while (*p == ' ' || *p == '\t') ++p;
            if (i < 3) {
                if (*p != ',') parsed = false;
                // This may step past the terminator, but parsed is then false and p is not read
                // again.
                ++p;
            }
        }
        // A fifth field is refused here: "1,2,3,4,5" leaves ",5".
        if (parsed && *p != '\0') parsed = false;
        if (!parsed) {
            // One unparsable line before the first sample passes as the header; a second one is an
            // error.
            if (!headerSeen && r.samples.empty()) {
                headerSeen = true;  // "time,x,y,z"
                continue;
            }
            return fail("expected \"time,x,y,z\" as four numbers");
        }
        // Equal times pass; 1.0 after 1.5 is refused.
        if (!r.samples.empty() && v[0] < r.samples.back().first) return fail("time runs backwards");
        r.samples.push_back({v[0], Acceleration{v[1], v[2], v[3]}});
    }
    if (r.samples.empty()) r.error = "no samples";
    return r;
}

AccelerometerRecording readAccelerometerCsvFile(const std::string& path) {
    std::string error;
    auto text = files::read(path, &error);
    if (!text) {
        AccelerometerRecording r;
        r.error = "cannot read \"" + path + "\"" + (error.empty() ? "" : ": " + error);
        return r;
    }
    return readAccelerometerCsv(*text);
}

}  // namespace platform::sensors
