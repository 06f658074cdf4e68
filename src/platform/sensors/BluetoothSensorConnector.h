#pragma once
// The system's sensor library: Bluetooth LE heart-rate (service 0x180D) and speed and cadence
// (service 0x1816) sensors through BlueZ on the system bus. Nothing is opened until Bluetooth LE
// is switched on; without BlueZ (no system bus, no org.bluez, no adapter) the connector stays
// in state 0 and every request waits, silently. There is no ANT+ accessory stack on Linux: the
// dongle is never plugged.
#include <memory>
#include <string>

#include "platform/sensors/SensorConnector.h"

namespace platform::sensors {

class BluetoothSensorConnector : public SensorConnector {
public:
    // The system's: the system bus, pairings kept in the data folder.
    static std::shared_ptr<SensorConnector> makeSystem();
    // On the bus at `busAddress` (empty: the system bus) with the given pairings (tests).
    static std::shared_ptr<BluetoothSensorConnector> make(std::string busAddress, std::shared_ptr<SensorPairings> pairings);
    ~BluetoothSensorConnector() override;

    void setBTLEEnabled(bool on) override;
    bool isCommunicationHardwareReady() const override;

protected:
    std::shared_ptr<SensorConnection> openConnection(const ConnectionParams& params) override;
    void closeConnection(const std::shared_ptr<SensorConnection>& connection) override;
    void delegateAttached() override;

private:
    BluetoothSensorConnector(std::string busAddress, std::shared_ptr<SensorPairings> pairings);
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::sensors
