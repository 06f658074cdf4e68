#include "platform/sensors/BluetoothSensorConnector.h"

#include "platform/Files.h"
#include "platform/Paths.h"

namespace platform::sensors {

struct BluetoothSensorConnector::Impl {
    std::string busAddress;
};

std::shared_ptr<SensorConnector> BluetoothSensorConnector::makeSystem() {
    const std::string folder = files::join(Paths::dataDir(), "Library");
    files::createDirectories(folder, 0700);
    return make({}, std::make_shared<SensorPairings>(files::join(folder, "SensorPairings.json")));
}

std::shared_ptr<BluetoothSensorConnector> BluetoothSensorConnector::make(std::string busAddress,
                                                                         std::shared_ptr<SensorPairings> pairings) {
    return std::shared_ptr<BluetoothSensorConnector>(new BluetoothSensorConnector(std::move(busAddress), std::move(pairings)));
}

BluetoothSensorConnector::BluetoothSensorConnector(std::string busAddress, std::shared_ptr<SensorPairings> pairings)
    : SensorConnector(std::move(pairings)), impl_(std::make_shared<Impl>()) {
    impl_->busAddress = std::move(busAddress);
}

BluetoothSensorConnector::~BluetoothSensorConnector() = default;

void BluetoothSensorConnector::setBTLEEnabled(bool on) { SensorConnector::setBTLEEnabled(on); }
bool BluetoothSensorConnector::isCommunicationHardwareReady() const { return false; }
std::shared_ptr<SensorConnection> BluetoothSensorConnector::openConnection(const ConnectionParams&) { return nullptr; }
void BluetoothSensorConnector::closeConnection(const std::shared_ptr<SensorConnection>& c) { SensorConnector::closeConnection(c); }
void BluetoothSensorConnector::delegateAttached() {}

}  // namespace platform::sensors
