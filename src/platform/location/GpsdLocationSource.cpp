/*
 * Feeds location managers from a gpsd connection. start() runs readLoop() on its own thread, which
 * connects, turns each report into a Location, stamps it and posts it to the main loop; there
 * deliver() hands it to the managers that are updating. The threads share only atomics, while the
 * manager list stays on the main thread. Posted tasks hold the source weakly, so a fix still
 * queued when the source goes is dropped.
 */
#include "platform/location/GpsdLocationSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <gps.h>
#include <pthread.h>
#include <signal.h>

#include "platform/MainLoop.h"
#include "platform/location/ReceiverClock.h"
#include "platform/location/ReceiverLimits.h"

namespace platform {

namespace {
constexpr double kDefaultAccuracy = 5.0;     // metres, as the replay's default
constexpr double kDefaultVertical = 10.0;    // metres
constexpr double kDopMetres = 5.0;           // metres per unit of dilution of precision
constexpr int kWaitMicroseconds = 250000;    // a read wakes this often to notice stop()
constexpr auto kRetry = std::chrono::seconds(2);
bool finite(double v) { return std::isfinite(v); }
}  // namespace

// "gpsd:box:2948" gives host "box" and port "2948". A host that contains colons goes in brackets,
// so that its end is plain; otherwise the last colon separates the port.
std::shared_ptr<GpsdLocationSource> GpsdLocationSource::fromAddress(const std::string& address, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<GpsdLocationSource> {
        if (error) *error = why;
        return nullptr;
    };
    if (address == "gpsd") return make(kDefaultHost, kDefaultPort);
    const std::string prefix = "gpsd:";
    if (address.rfind(prefix, 0) != 0) return fail("--gps takes gpsd or gpsd:HOST:PORT, not \"" + address + "\"");
    const std::string rest = address.substr(prefix.size());
    std::string host, port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return fail("--gps gpsd:[HOST]:PORT: \"" + rest + "\" has no port after the bracketed host");
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string::npos) return fail("--gps gpsd:HOST:PORT needs a port, not \"" + rest + "\"");
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty()) return fail("--gps gpsd:HOST:PORT needs a host");
    // At most five digits, so std::stoi below can neither overflow nor meet text that is no
    // number.
    const bool digits = !port.empty() && port.size() <= 5 && std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
        return fail("--gps gpsd:HOST:PORT needs a port from 1 to 65535, not \"" + port + "\"");
    return make(host, port);
}

std::shared_ptr<GpsdLocationSource> GpsdLocationSource::make(std::string host, std::string port) {
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<GpsdLocationSource>(new GpsdLocationSource(std::move(host), std::move(port)));
}

GpsdLocationSource::GpsdLocationSource(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {}

// The thread uses this object's members and must be joined before they go; destroying a joinable
// std::thread would also end the program.
GpsdLocationSource::~GpsdLocationSource() { stop(); }

void GpsdLocationSource::installAsFactory() {
    // The factory does not keep the source alive. Once it is gone, new managers are plain ones
    // without a source. The source must already be owned by a shared_ptr here.
    std::weak_ptr<GpsdLocationSource> weak = shared_from_this();
    LocationManager::setFactory([weak]() -> std::shared_ptr<LocationManager> {
        if (auto source = weak.lock()) return source->makeManager();
        return std::make_shared<LocationManager>();
    });
}

std::shared_ptr<LocationManager> GpsdLocationSource::makeManager() { return std::make_shared<LocationManager>(shared_from_this()); }

void GpsdLocationSource::managerStartedUpdatingLocation(LocationManager& m) {
    auto self = m.shared_from_this();
    for (auto& w : managers_)
        if (w.lock() == self) return;
    managers_.push_back(self);
}

void GpsdLocationSource::managerStoppedUpdatingLocation(LocationManager& m) {
    std::erase_if(managers_, [&m](const std::weak_ptr<LocationManager>& w) {
        auto s = w.lock();
        // Entries of managers already destroyed are cleared out on the way.
        return !s || s.get() == &m;
    });
}

void GpsdLocationSource::start() {
    if (thread_.joinable()) return;
    // Reset before the thread starts, or a start after a stop() would leave the loop at once.
    stopping_ = false;
    thread_ = std::thread([this] { readLoop(); });
}

void GpsdLocationSource::stop() {
    // The flag comes before the join, as the loop ends only by seeing it. Calling this again, or
    // without start(), does no harm.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

std::optional<Location> locationFromGpsdReport(const GpsdReport& r) {
    // Below mode 2 gpsd has no position to offer, whatever the coordinate fields hold.
    if (r.mode < MODE_2D || !finite(r.latitude) || !finite(r.longitude)) return std::nullopt;
    if (std::fabs(r.latitude) > 90 || std::fabs(r.longitude) > 180) return std::nullopt;
    // Any other value no receiver gives (NaN is gpsd's "unknown"; a negative speed or accuracy,
    // 1e300 from a broken receiver or a forged report) leaves its field unknown; the position stands.
    Location fix;
    fix.latitude = r.latitude;
    fix.longitude = r.longitude;
    // The first usable source wins: with eph unknown and an hdop of 1.2 the accuracy is 1.2 x 5 =
    // 6 m.
    if (isReceiverAccuracy(r.eph)) fix.horizontalAccuracy = r.eph;
    else if (isReceiverAccuracy(r.hdop * kDopMetres)) fix.horizontalAccuracy = r.hdop * kDopMetres;
    else fix.horizontalAccuracy = kDefaultAccuracy;
    const double alt = isReceiverAltitude(r.altMSL) ? r.altMSL : r.altHAE;
    if (r.mode >= MODE_3D && isReceiverAltitude(alt)) {
        fix.altitude = alt;
        fix.verticalAccuracy = isReceiverAccuracy(r.epv) ? r.epv : kDefaultVertical;
    }
    if (isReceiverCourse(r.track)) fix.course = r.track;
    if (isReceiverSpeed(r.speed)) fix.speed = r.speed;
    return fix;
}

void GpsdLocationSource::readLoop() {
    // A write to a gpsd that has just gone away must be an error, not the end of the program,
    // whatever the host process does with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask belongs to this thread alone, so the rest of the process keeps its own handling.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    // A strong reference in a queued task would keep the source, and with it the thread, alive.
    std::weak_ptr<GpsdLocationSource> weak = weak_from_this();
    ReceiverClock clock;
    // Waits in 50 ms steps, so that stop() need not sit out the full 2 s.
    auto waitToRetry = [this] {
        for (auto until = std::chrono::steady_clock::now() + kRetry; !stopping_ && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    while (!stopping_) {
        gps_data_t data{};
        if (gps_open(host_.c_str(), port_.c_str(), &data) != 0) {
            connected_ = false;
            waitToRetry();
            continue;
        }
        connected_ = true;
        // If the watch request fails, the reading loop is skipped and the connection is closed and
        // tried again.
        bool lost = gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr) != 0;
        clock.restart();  // another gpsd, perhaps another receiver
        while (!stopping_ && !lost) {
            // Nothing within 250 ms: go round and look at stopping_ again.
            if (!gps_waiting(&data, kWaitMicroseconds)) continue;
            if (gps_read(&data, nullptr, 0) < 0) {
                lost = true;  // gpsd went away: connect again
                break;
            }
            if (!(data.set & LATLON_SET)) continue;
            // Cleared once used, so that a left-over bit cannot make a later report without a
            // position pass for a new fix.
            data.set &= ~LATLON_SET;
            GpsdReport report;
            report.mode = data.fix.mode;
            report.latitude = data.fix.latitude;
            report.longitude = data.fix.longitude;
            report.eph = data.fix.eph;
            report.hdop = data.dop.hdop;
            report.epv = data.fix.epv;
            report.altMSL = data.fix.altMSL;
            report.altHAE = data.fix.altHAE;
            report.track = data.fix.track;
            report.speed = data.fix.speed;
            auto located = locationFromGpsdReport(report);
            if (!located) continue;
            Location fix = *located;
            // Seconds with their fraction, so 1000 s and 500000000 ns make 1000.5; -1 when the
            // report has no time.
            const double receiverSeconds =
                data.fix.time.tv_sec > 0 ? double(data.fix.time.tv_sec) + double(data.fix.time.tv_nsec) / 1e9 : -1;
            // When it came, not when the main loop gets to it: a busy loop must not look like a
            // receiver that lags.
            fix.timestamp = clock.stamp(receiverSeconds, MainLoop::main().now());
            // Counted when handed over, so a fix that no manager receives is included, and a
            // refused report is not.
            ++fixes_;
            MainLoop::main().post([weak, fix] {
                if (auto self = weak.lock()) self->deliver(fix);
            });
        }
        // Only a gpsd that still listens is told that we stop watching.
        if (!lost) gps_stream(&data, WATCH_DISABLE, nullptr);
        gps_close(&data);
        connected_ = false;
        // Without the pause, a gpsd that accepts and then drops connections would be called in a
        // tight loop. After stop() there is no wait.
        if (lost) waitToRetry();
    }
}

void GpsdLocationSource::deliver(const Location& fix) {
    auto location = std::make_shared<const Location>(fix);
    // Works on a copy, since a manager's callback may start or stop updates and so change
    // managers_ during the loop. All managers share the one constant Location.
    auto managers = managers_;
    for (auto& w : managers)
        if (auto m = w.lock()) m->deliverLocation(location);
}

}  // namespace platform
