#pragma once
// Positions from a real receiver through gpsd (libgps): a thread of its own reads gpsd's reports
// and hands each fix with a position (mode 2 or 3) to the main loop, which passes it to every
// manager that is updating. gpsd not answering is no failure: the source keeps trying every few
// seconds, as a phone without a fix simply reports nothing.
//
// A fix is stamped on the loop's clock as it comes off the connection (ReceiverClock): spaced
// by the receiver's own times from the first fix of the connection on, following the receiver
// when its clock jumps, stops or runs at another pace, so a ride never loses its fixes to the age gate
// (a log that gpsd plays faster than it was recorded comes as fast as it comes). A late report
// keeps its old time. Horizontal accuracy: gpsd's estimate (eph), else HDOP x 5 m, else 5 m;
// altitude above sea level when the fix has one (vertical accuracy epv, else 10 m), else
// unknown.
//
// A report is outside input: a position off the globe, or a negative speed or accuracy, is
// refused here and never reaches a ride. gpsd going away (a receiver unplugged, gpsd
// restarted) ends the connection quietly: nothing more is written to it, the reading thread
// never takes SIGPIPE, and the source connects again every 2 s until gpsd answers.
#include <atomic>
#include <cmath>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/location/LocationManager.h"

namespace platform {

// What one gpsd report says of a fix; NaN where gpsd does not know.
struct GpsdReport {
    int mode = 0;  // 2: 2D, 3: 3D
    double latitude = 0, longitude = 0;
    double eph = NAN, hdop = NAN, epv = NAN;
    double altMSL = NAN, altHAE = NAN;
    double track = NAN, speed = NAN;
};

// The fix of a report (without its time stamp), or none when it has no position or one that
// cannot be true. Any other value no receiver gives (ReceiverLimits.h) makes its field unknown.
std::optional<Location> locationFromGpsdReport(const GpsdReport& report);

class GpsdLocationSource : public LocationSource, public std::enable_shared_from_this<GpsdLocationSource> {
public:
    static constexpr const char* kDefaultHost = "localhost";
    static constexpr const char* kDefaultPort = "2947";

    // "gpsd", "gpsd:HOST:PORT" (an IPv6 host in brackets: "gpsd:[::1]:2947"); null with the
    // reason for anything else.
    static std::shared_ptr<GpsdLocationSource> fromAddress(const std::string& address, std::string* error);
    static std::shared_ptr<GpsdLocationSource> make(std::string host, std::string port);
    ~GpsdLocationSource() override;

    // Every LocationManager::create() from now on answers a manager fed by this source.
    void installAsFactory();
    std::shared_ptr<LocationManager> makeManager();

    // Starts the reading thread (once); stop() ends it and waits for it.
    void start();
    void stop();
    const std::string& host() const { return host_; }
    const std::string& port() const { return port_; }
    // Fixes handed to the main loop so far; whether gpsd answered the last attempt.
    std::size_t fixCount() const { return fixes_.load(); }
    bool connected() const { return connected_.load(); }

    void managerStartedUpdatingLocation(LocationManager& m) override;
    void managerStoppedUpdatingLocation(LocationManager& m) override;

private:
    GpsdLocationSource(std::string host, std::string port);
    void readLoop();
    void deliver(const Location& fix);

    std::string host_, port_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> fixes_{0};
    std::atomic<bool> connected_{false};
    // Main thread only.
    std::vector<std::weak_ptr<LocationManager>> managers_;
};

}  // namespace platform
