#pragma once
// A scripted sensor library for tests: sensors in reach, refused requests, connector states,
// connection statuses and readings, each given when the test says (at once, or at a time on
// the main loop's clock with `at`). With reportFromThread(true) every callback comes from a
// thread of the fake's own, in the order the test made them, as a real library's would.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SerialQueue.h"
#include "platform/sensors/SensorConnector.h"

namespace platform::sensors {

class FakeSensorConnector : public SensorConnector {
public:
    struct Sensor {
        std::int32_t code = kCodeHeartrate;
        std::string deviceId;
        std::uint16_t deviceNumber = 0;
        bool btle = false;
        float efficiency = 0;
        std::optional<AntCommonData> ant;
        std::optional<BtleCommonData> btleIdentity;
    };

    // The pairings in memory, or those given (kept in a file, as the system library keeps them).
    static std::shared_ptr<FakeSensorConnector> make(std::shared_ptr<SensorPairings> pairings = nullptr);
    ~FakeSensorConnector() override;

    // Hardware.
    void setAntDonglePlugged(bool plugged) { dongle_ = plugged; }
    bool isAntPlusDongleConnected() const override { return dongle_; }
    void setHardwareReady(bool ready) { hardwareReady_ = ready; }
    bool isCommunicationHardwareReady() const override { return hardwareReady_; }
    void setBTLEEnabled(bool on) override;
    int btleSwitches() const { return btleSwitches_; }

    // A sensor in reach: a request of its code (wildcard, or naming its id) binds it and
    // connects it on the next turn of the main loop. Requests without one stay connecting.
    void addSensor(Sensor sensor);
    // The next `count` requests of the code answer none.
    void refuseRequests(std::int32_t code, int count) { refusals_[code] += count; }
    // Every request, in order.
    const std::vector<ConnectionParams>& requests() const { return requests_; }
    std::size_t requestCount(std::int32_t code) const;

    // Reports (on the calling thread, or the fake's thread).
    void reportFromThread(bool on) { fromThread_ = on; }
    void setState(std::uint32_t state);
    void setStatus(const std::shared_ptr<SensorConnection>& connection, std::int32_t status);
    // Readings of a connection (the connection then has data).
    void heartrate(const std::shared_ptr<SensorConnection>& c, std::uint8_t bpm, std::uint32_t beats, std::uint16_t beatTime);
    void wheel(const std::shared_ptr<SensorConnection>& c, std::uint32_t revolutions, std::uint16_t rpm);
    void crank(const std::shared_ptr<SensorConnection>& c, std::uint32_t revolutions, std::uint8_t rpm);
    void footpod(const std::shared_ptr<SensorConnection>& c, const FootpodData& data);
    // The first live connection of the code, or null.
    std::shared_ptr<SensorConnection> connection(std::int32_t code) const;
    // Waits until the fake's thread has made every report asked so far.
    void flush();

    // Runs `step` on the main loop `seconds` after now.
    void at(double seconds, std::function<void()> step);

protected:
    std::shared_ptr<SensorConnection> openConnection(const ConnectionParams& params) override;
    void closeConnection(const std::shared_ptr<SensorConnection>& connection) override;

private:
    explicit FakeSensorConnector(std::shared_ptr<SensorPairings> pairings);
    void report(std::function<void()> fn);

    bool dongle_ = false;
    bool hardwareReady_ = true;
    int btleSwitches_ = 0;
    bool fromThread_ = false;
    std::vector<Sensor> sensors_;
    std::map<std::int32_t, int> refusals_;
    std::vector<ConnectionParams> requests_;
    std::unique_ptr<SerialQueue> thread_;
};

}  // namespace platform::sensors
