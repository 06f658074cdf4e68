#include "platform/sensors/SensorProxyOrientation.h"

#include <sdbus-c++/sdbus-c++.h>

#include <map>
#include <vector>

#include "platform/dbus/BusConnection.h"

namespace platform::sensors {

namespace {
constexpr char kOrientationProxy[] = "net.hadess.SensorProxy";
constexpr char kOrientationProxyPath[] = "/net/hadess/SensorProxy";
constexpr char kOrientationProperty[] = "AccelerometerOrientation";

// A property of the proxy, read with the short timeout (the library's own property reads wait the
// bus's default 25 s).
sdbus::Variant proxyProperty(sdbus::IProxy& proxy, const std::string& name) {
    sdbus::Variant value;
    proxy.callMethod("Get")
        .onInterface("org.freedesktop.DBus.Properties")
        .withTimeout(SensorProxyOrientation::kCallTimeout)
        .withArguments(std::string(kOrientationProxy), name)
        .storeResultsTo(value);
    return value;
}
}  // namespace

DeviceOrientation orientationFromProxyName(const std::string& name) {
    if (name == "normal") return DeviceOrientation::Portrait;
    if (name == "bottom-up") return DeviceOrientation::PortraitUpsideDown;
    if (name == "right-up") return DeviceOrientation::LandscapeLeft;
    if (name == "left-up") return DeviceOrientation::LandscapeRight;
    return DeviceOrientation::Unknown;
}

struct SensorProxyOrientation::Impl {
    std::shared_ptr<dbus::BusConnection> bus;
    std::unique_ptr<sdbus::IProxy> proxy;
    bool claimed = false;

    ~Impl() {
        // Sent, not waited for: this may run on the main loop. The proxy lets go of a claim of a
        // client that left the bus all the same.
        if (claimed && proxy && bus && bus->isOpen()) {
            try {
                proxy->callMethod("ReleaseAccelerometer").onInterface(kOrientationProxy).dontExpectReply();
            } catch (const sdbus::Error&) {
            }
        }
        if (bus) bus->stop();  // no signal handler runs after this
    }
};

SensorProxyOrientation::SensorProxyOrientation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SensorProxyOrientation::~SensorProxyOrientation() = default;

std::unique_ptr<SensorProxyOrientation> SensorProxyOrientation::start(const std::string& busAddress, Changed changed) {
    auto impl = std::make_unique<Impl>();
    impl->bus = dbus::BusConnection::open(busAddress);
    if (!impl->bus || !impl->bus->nameHasOwner(kOrientationProxy)) return nullptr;
    DeviceOrientation initial = DeviceOrientation::Unknown;
    try {
        impl->proxy = sdbus::createProxy(impl->bus->connection(), kOrientationProxy, kOrientationProxyPath);
        if (!proxyProperty(*impl->proxy, "HasAccelerometer").get<bool>()) return nullptr;
        impl->proxy->uponSignal("PropertiesChanged")
            .onInterface("org.freedesktop.DBus.Properties")
            .call([changed](const std::string& interface, const std::map<std::string, sdbus::Variant>& values,
                            const std::vector<std::string>&) {
                if (interface != kOrientationProxy) return;
                auto it = values.find(kOrientationProperty);
                if (it == values.end() || !it->second.containsValueOfType<std::string>()) return;
                changed(orientationFromProxyName(it->second.get<std::string>()));
            });
        impl->proxy->finishRegistration();
        impl->claimed = true;  // released on every way out: a claim given up on may still arrive
        impl->proxy->callMethod("ClaimAccelerometer").onInterface(kOrientationProxy).withTimeout(kCallTimeout);
        initial = orientationFromProxyName(proxyProperty(*impl->proxy, kOrientationProperty).get<std::string>());
    } catch (const sdbus::Error&) {
        return nullptr;
    }
    std::unique_ptr<SensorProxyOrientation> source(new SensorProxyOrientation(std::move(impl)));
    source->initial_ = initial;
    return source;
}

}  // namespace platform::sensors
