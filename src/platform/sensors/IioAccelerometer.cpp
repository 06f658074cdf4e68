/*
 * Reads acceleration from an IIO device's sysfs files and converts it to g. startUpdates first
 * asks the sensor proxy for the accelerometer, then starts a thread that hands the handler one
 * reading per interval; stopUpdates joins that thread before giving the claim back. Readings do
 * not depend on the claim succeeding.
 */
#include "platform/sensors/IioAccelerometer.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/MainLoop.h"
#include "platform/dbus/BusConnection.h"

namespace platform::sensors {

namespace {
constexpr double kStandardGravity = 9.80665;  // m/s^2 per g
constexpr char kProxy[] = "net.hadess.SensorProxy";
constexpr char kProxyPath[] = "/net/hadess/SensorProxy";
constexpr auto kClaimTimeout = std::chrono::seconds(1);

// Text after the number, such as the newline, is ignored; a file that can't be read or doesn't
// start with a number gives none.
std::optional<double> number(const std::string& path) {
    auto text = files::read(path);
    if (!text) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    if (end == text->c_str()) return std::nullopt;
    return v;
}
}  // namespace

IioAccelerometer::IioAccelerometer(std::string sysfs, std::string busAddress) : busAddress_(std::move(busAddress)) {
    // Takes the first listed device with an x axis. If there is none, device_ stays empty, read()
    // gives none and startUpdates does nothing.
    for (const auto& name : files::list(sysfs))
        if (name.rfind("iio:device", 0) == 0 && files::exists(files::join(files::join(sysfs, name), "in_accel_x_raw"))) {
            device_ = files::join(sysfs, name);
            break;
        }
}

IioAccelerometer::~IioAccelerometer() { stopUpdates(); }

std::optional<Acceleration> IioAccelerometer::read() const {
    if (device_.empty()) return std::nullopt;
    const auto common = number(files::join(device_, "in_accel_scale"));
    double g[3];
    const char axes[] = {'x', 'y', 'z'};
    for (int i = 0; i < 3; ++i) {
        const std::string axis = std::string("in_accel_") + axes[i];
        const auto raw = number(files::join(device_, axis + "_raw"));
        const auto scale = number(files::join(device_, axis + "_scale"));
        // An axis's own scale goes before the common one; one axis lacking a raw value or both
        // scales voids the whole sample.
        if (!raw || !(scale || common)) return std::nullopt;
        const double offset = number(files::join(device_, axis + "_offset")).value_or(0);
        // For example raw 1020, offset -20 and scale 0.00980665 make 9.80665 m/s^2, which is 1 g.
        g[i] = (*raw + offset) * scale.value_or(common.value_or(0)) / kStandardGravity;
    }
    return Acceleration{g[0], g[1], g[2]};
}

void IioAccelerometer::claim() {
    auto bus = dbus::BusConnection::open(busAddress_);
    if (!bus || !bus->nameHasOwner(kProxy)) return;  // no proxy: the device is read as it is
    try {
        auto proxy = sdbus::createProxy(bus->connection(), kProxy, kProxyPath);
        // A proxy without an accelerometer refuses it, one that does not answer is given up on:
        // either way the device is read as it is.
        proxy->callMethodAsync("ClaimAccelerometer")
            .onInterface(kProxy)
            .withTimeout(kClaimTimeout)
            .uponReplyInvoke([](const sdbus::Error*) {});
        // Kept only once the call went out without throwing: release() takes a null claimBus_ to
        // mean there is no claim to give back.
        claimBus_ = std::move(bus);
        claimProxy_ = std::move(proxy);
    } catch (const sdbus::Error&) {
    }
}

void IioAccelerometer::release() {
    if (!claimBus_) return;
    if (claimBus_->isOpen()) {
        try {
            claimProxy_->callMethod("ReleaseAccelerometer").onInterface(kProxy).dontExpectReply();
        } catch (const sdbus::Error&) {
        }
    }
    claimBus_->stop();  // no reply handler runs after this
    // The proxy was made on this bus's connection, so it goes before the bus.
    claimProxy_.reset();
    claimBus_.reset();
}

void IioAccelerometer::startUpdates(Handler handler) {
    // A running thread must be joined first, as assigning over a joinable std::thread ends the
    // program.
    stopUpdates();
    if (device_.empty()) return;
    claim();
    // Set before the thread starts, or its loop could end at once.
    running_ = true;
    const auto period = std::chrono::duration<double>(interval_);
    thread_ = std::thread([this, handler = std::move(handler), period] {
        auto next = std::chrono::steady_clock::now();
        while (running_) {
            handler(AccelerometerUpdate{MainLoop::main().now(), read()});
            // Counted from the previous due time, so reading time does not add up: at 0.2 s, a
            // read of 0.05 s is followed by a sleep of 0.15 s.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });
}

void IioAccelerometer::stopUpdates() {
    // The exchange makes a repeated stop do nothing. The join waits out the current handler call
    // and sleep, so don't call this from the handler.
    if (!running_.exchange(false)) return;
    if (thread_.joinable()) thread_.join();
    release();
}

}  // namespace platform::sensors
