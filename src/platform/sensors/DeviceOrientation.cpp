#include "platform/sensors/DeviceOrientation.h"

#include <cmath>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"
#include "platform/sensors/SensorProxyOrientation.h"

namespace platform::sensors {

namespace {
constexpr double kMinGravity = 0.3;  // g: less is a fall or a shake, no orientation
constexpr double kFlatEnter = 0.9;   // of 1 g along the screen's normal: lying (within ~25 degrees)
constexpr double kFlatLeave = 0.8;   // and upright again below this (~37 degrees)
constexpr double kUprightMargin = 0.2;  // of 1 g between the two edges' shares before turning

bool isUpright(DeviceOrientation o) { return o >= DeviceOrientation::Portrait && o <= DeviceOrientation::LandscapeRight; }
bool isFlat(DeviceOrientation o) { return o == DeviceOrientation::FaceUp || o == DeviceOrientation::FaceDown; }
}  // namespace

DeviceOrientation orientationFromGravity(const Acceleration& g, DeviceOrientation current) {
    const double n = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
    if (!std::isfinite(n) || n < kMinGravity) return current;
    const double x = g.x / n, y = g.y / n, z = g.z / n;
    if (std::fabs(z) > (isFlat(current) ? kFlatLeave : kFlatEnter))
        return z > 0 ? DeviceOrientation::FaceUp : DeviceOrientation::FaceDown;
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double margin = isUpright(current) ? kUprightMargin : 0;
    const DeviceOrientation portrait = y > 0 ? DeviceOrientation::Portrait : DeviceOrientation::PortraitUpsideDown;
    const DeviceOrientation landscape = x > 0 ? DeviceOrientation::LandscapeLeft : DeviceOrientation::LandscapeRight;
    if (ay > ax + margin) return portrait;
    if (ax > ay + margin) return landscape;
    return isUpright(current) ? current : portrait;
}

DeviceOrientationMonitor::DeviceOrientationMonitor() = default;
DeviceOrientationMonitor::~DeviceOrientationMonitor() = default;

DeviceOrientationMonitor& DeviceOrientationMonitor::shared() {
    static auto* monitor = new DeviceOrientationMonitor();
    return *monitor;
}

void DeviceOrientationMonitor::beginGeneratingNotifications() {
    if (generators_++ > 0) return;
    const std::uint64_t run = ++run_;
    if (Accelerometer::hasFactory()) return startAccelerometer(run);
    asking_ = true;
    runInBackground([this, run, address = busAddress_] {
        // The proxy tells its changes on the bus's dispatch thread.
        auto told = [this, run](DeviceOrientation o) { MainLoop::main().post([this, run, o] { changeTo(run, o); }); };
        std::shared_ptr<SensorProxyOrientation> proxy = SensorProxyOrientation::start(address, told);
        MainLoop::main().post([this, run, proxy] { proxyAnswered(run, proxy); });
    });
}

void DeviceOrientationMonitor::proxyAnswered(std::uint64_t run, std::shared_ptr<SensorProxyOrientation> proxy) {
    if (run != run_) return;  // ended meanwhile: the proxy is let go with this task
    asking_ = false;
    if (!proxy) return startAccelerometer(run);
    proxy_ = std::move(proxy);
    // A change told while it was asked is newer than its first answer.
    if (orientation_ == DeviceOrientation::Unknown) changeTo(run, proxy_->initial());
}

void DeviceOrientationMonitor::startAccelerometer(std::uint64_t run) {
    accelerometer_ = Accelerometer::create();
    if (!accelerometer_ || !accelerometer_->isAvailable()) {
        accelerometer_.reset();
        return;
    }
    accelerometer_->setUpdateInterval(kUpdateInterval);
    // The system's accelerometer hands samples over on a thread of its own.
    accelerometer_->startUpdates([this, run](const AccelerometerUpdate& u) {
        if (!u.value) return;
        MainLoop::main().post([this, run, g = *u.value] { sample(run, g); });
    });
}

void DeviceOrientationMonitor::endGeneratingNotifications() {
    if (generators_ == 0 || --generators_ > 0) return;
    ++run_;
    asking_ = false;
    proxy_.reset();
    if (accelerometer_) accelerometer_->stopUpdates();
    accelerometer_.reset();
    orientation_ = DeviceOrientation::Unknown;
}

void DeviceOrientationMonitor::sample(std::uint64_t run, const Acceleration& g) {
    changeTo(run, orientationFromGravity(g, orientation_));
}

void DeviceOrientationMonitor::changeTo(std::uint64_t run, DeviceOrientation next) {
    if (run != run_ || next == DeviceOrientation::Unknown || next == orientation_) return;
    orientation_ = next;
    NotificationCenter::defaultCenter().post(didChange, this);
}

}  // namespace platform::sensors
