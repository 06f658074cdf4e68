#pragma once
// The phone's accelerometer: the three components of the acceleration in g, delivered at an
// update interval to a handler, one update at a time.
//
//   auto a = Accelerometer::create();          // the installed factory's, else the system's
//   a->setUpdateInterval(0.02);
//   a->startUpdates([](const AccelerometerUpdate& u) { ... });
//
// Sources: the system's (an IIO accelerometer, claimed through iio-sensor-proxy when it runs;
// updates on a thread of its own), and the replay of recorded samples (updates on the main loop
// at their times, so a virtual clock stays coherent with them).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::sensors {

struct Acceleration {
    double x = 0, y = 0, z = 0;  // g
};

struct AccelerometerUpdate {
    double time = 0;                    // seconds since 1970 of the sample
    std::optional<Acceleration> value;  // none when the update carries no data
};

class Accelerometer {
public:
    using Handler = std::function<void(const AccelerometerUpdate&)>;
    using Factory = std::function<std::shared_ptr<Accelerometer>()>;

    static std::shared_ptr<Accelerometer> create();
    // Every later create() answers the factory's; an empty one restores the system's.
    static void setFactory(Factory factory);
    // Whether samples come from an installed factory (a recording, a test) rather than the system.
    static bool hasFactory();

    virtual ~Accelerometer() = default;
    void setUpdateInterval(double seconds) { interval_ = seconds > 0 ? seconds : interval_; }
    double updateInterval() const { return interval_; }

    virtual bool isAvailable() const = 0;
    virtual void startUpdates(Handler handler) = 0;  // a second start replaces the handler
    virtual void stopUpdates() = 0;
    virtual bool isActive() const = 0;

protected:
    double interval_ = 0.02;
};

// Recorded samples: one "time,x,y,z" line each (seconds, then g); blank lines, lines starting with
// '#' and one header line are skipped; times never decrease. A file with any other line is
// refused whole, with the line.
struct AccelerometerRecording {
    std::vector<std::pair<double, Acceleration>> samples;
    std::optional<std::string> error;
    bool ok() const { return !error; }
};
AccelerometerRecording readAccelerometerCsv(const std::string& text);
AccelerometerRecording readAccelerometerCsvFile(const std::string& path);

}  // namespace platform::sensors
