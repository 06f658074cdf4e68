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
        if (claimed && proxy && bus && bus->isOpen()) {
            try {
                proxy->callMethod("ReleaseAccelerometer").onInterface(kOrientationProxy);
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
        if (!impl->proxy->getProperty("HasAccelerometer").onInterface(kOrientationProxy).get<bool>()) return nullptr;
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
        impl->proxy->callMethod("ClaimAccelerometer").onInterface(kOrientationProxy);
        impl->claimed = true;
        initial = orientationFromProxyName(impl->proxy->getProperty(kOrientationProperty).onInterface(kOrientationProxy).get<std::string>());
    } catch (const sdbus::Error&) {
        return nullptr;
    }
    std::unique_ptr<SensorProxyOrientation> source(new SensorProxyOrientation(std::move(impl)));
    source->initial_ = initial;
    return source;
}

}  // namespace platform::sensors
