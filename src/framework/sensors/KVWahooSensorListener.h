#pragma once
// Drives the heart-rate, wheel-speed, cadence (and foot-pod) sensors of the fitness-sensor
// library: one KVSensor per activated kind, kept current and announced with
// "kNotifySensorStatusChangedForSensor" and "kNotifyNewDataForSensor" (payload: the sensor).
// Around the library it adds: connection requests to the paired sensor or any of the kind, five
// retries 1 s apart, the refusal of an unpaired sensor after the first 3 minutes of a ride,
// time-outs that drop a reading to 0 when data stop, the sensors' hardware records, a scaled
// signal strength, Bluetooth LE off in the background without a ride, and forgetting pairings.
//
// Threads: the library calls back on threads of its own. Every callback is handed to the main
// loop in the order it came (with what it carried), and only there are the sensors and the
// listener's fields changed. The notifications a callback causes are posted on the main thread
// once its handling is done, before the next callback is handled, so an observer sees each
// sensor as that callback left it.
//
// Sensor codes: 32 heart rate, 2 wheel speed, 4 cadence, 8 combined speed and cadence (feeds
// both the speed and the cadence sensor), 16 foot pod.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/sensors/KVSensor.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/sensors/SensorConnector.h"

class KVFrameworkSettings;

class KVWahooSensorListener : public platform::sensors::SensorConnectorDelegate,
                              public platform::sensors::SensorConnectionDelegate,
                              public std::enable_shared_from_this<KVWahooSensorListener> {
public:
    using Connector = platform::sensors::SensorConnector;
    using Connection = platform::sensors::SensorConnection;

    static constexpr double kSampleRateSeconds = 2.0;
    static constexpr double kRetryDelaySeconds = 1.0;
    static constexpr int kMaxRetries = 5;                      // after the first request
    static constexpr double kReconnectAfterResetSeconds = 1.0; // after forgetting the pairings
    static constexpr double kSpeedTimeoutSeconds = 3.0;
    static constexpr double kCadenceTimeoutSeconds = 3.0;
    static constexpr double kHeartrateTimeoutSeconds = 10.0;
    static constexpr std::int32_t kUnpairedJoinLimitMs = 180000;  // ride time after which only paired sensors join
    static constexpr std::uint16_t kMaxBeatGapTicks = 5120;       // 5 s in 1/1024 s

    KVWahooSensorListener();
    ~KVWahooSensorListener() override;
    KVWahooSensorListener(const KVWahooSensorListener&) = delete;
    KVWahooSensorListener& operator=(const KVWahooSensorListener&) = delete;

    // The library; SensorConnector::shared() unless set before startListening.
    void setConnector(std::shared_ptr<Connector> connector) { connector_ = std::move(connector); }
    const std::shared_ptr<Connector>& connector() const { return connector_; }
    // The hub's settings (wahooBTLEEnabled).
    void setSettings(std::shared_ptr<KVFrameworkSettings> settings) { settings_ = std::move(settings); }

    // Once per kind; a second call does nothing.
    void activateHeartrateSensor();
    void activateSpeedSensor();
    void activateCadenceSensor();
    void activateStrideSensor();

    void startListening();
    void stopListening();
    // Forgets every pairing and searches anew (the settings screens' "unpair all"). Empty when
    // done; else why the pairings could not be forgotten (the system's words), and nothing changed.
    std::string resetPairedSensors();
    bool isSensorPairedOfType(std::int32_t sensorCode) const;
    void removeAllPairedSensorsOfType(std::int32_t sensorCode);
    bool isAntPlusDongleConnected() const;
    bool isDongleConnected() const { return isAntPlusDongleConnected(); }
    bool isBTLEEnabled() const;
    // Bluetooth LE is on, but the machine turned out to have no adapter to search with.
    bool isBluetoothAdapterMissing() const;
    bool isCommunicationHardwareConnected() const;

    const std::shared_ptr<KVSensor>& heartrateSensor() const { return heartrateSensor_; }
    const std::shared_ptr<KVSensor>& speedSensor() const { return speedSensor_; }
    const std::shared_ptr<KVSensor>& cadenceSensor() const { return cadenceSensor_; }
    const std::shared_ptr<KVSensor>& strideSensor() const { return strideSensor_; }
    bool useCombinedSpeedCadenceSensor() const { return useCombinedSpeedCadenceSensor_; }
    int retryCount(std::int32_t sensorCode) const;

    // 1 (listening) while the library's Bluetooth LE is on, else 0.
    std::int32_t sensorStatusNotConnected() const;
    // Bluetooth LE: min(128, |RSSI|) / 100; ANT+: the library's efficiency as it is.
    static float getSensorSignalStrength(const Connection& connection);
    // Diagnostic texts.
    static std::string stringForConnectorState(std::optional<std::uint32_t> state);
    static std::string stringForConnectionStatus(std::int32_t status);
    static std::string stringForSensorCode(std::int32_t sensorCode);

    // Library callbacks (any thread).
    void connectorDidConnectSensor(const std::shared_ptr<Connector>& connector,
                                   const std::shared_ptr<Connection>& connection) override;
    void connectorStateChanged(const std::shared_ptr<Connector>& connector, std::uint32_t state) override;
    void connectorHasData() override;
    void connectionStatusChanged(const std::shared_ptr<Connection>& connection, std::int32_t status) override;

private:
    template <class Work>
    void onMain(Work work);
    void flushPosts();
    void handleConnectorState(const std::shared_ptr<Connector>& connector, std::uint32_t state);
    void handleSensorConnected(const std::shared_ptr<Connection>& connection);
    void handleConnectionStatus(const std::shared_ptr<Connection>& connection, std::int32_t status);
    void handleData();

    void activate(std::shared_ptr<KVSensor>& slot, bool& flag, std::int32_t type);
    void connectSensors();
    void connectToSensorOfType(std::int32_t code);
    void reconnectAfterDelayToSensorOfType(std::int32_t code);
    void sensorStatusChangedTo(const std::shared_ptr<KVSensor>& sensor, std::int32_t status);
    void updateAllSensorsWithStatus(std::int32_t status);

    // Each takes its kind's primary connection and the sample read from it for this tick.
    void newHeartrateDataInHardwareConnector(const Connection& c, const Connection::Sample& s);
    void newSpeedCadenceDataInHardwareConnector(const Connection& c, const Connection::Sample& s);
    void newSpeedDataInHardwareConnector(const Connection& c, const Connection::Sample& s);
    void newCadenceDataInHardwareConnector(const Connection& c, const Connection::Sample& s);
    void newStrideDataInHardwareConnector(const Connection& c, const Connection::Sample& s);
    static float signalStrengthOf(const Connection& c, const Connection::Sample& s);
    // A one-shot time-out that a reading restarts: restarting moves its deadline, and the loop
    // timer behind it is set again only when it comes due early (readings come every 2 s).
    struct Timeout {
        double seconds = 0;
        std::function<void()> fire;
        std::int64_t deadlineMs = 0;  // 0: not running
        platform::MainLoop::TimerId timer = 0;
    };
    void restartTimer(Timeout& timeout);
    void timeoutDue(Timeout& timeout);
    void heartrateTimeout();
    // The wheel's and the crank's counters: the low 8 bits at the last sample, the extra value
    // that carries the whole counter, the time-out that reads 0 when no revolution comes.
    struct Revolutions {
        explicit Revolutions(const char* k) : key(k) {}
        const char* key;
        std::uint8_t lastCount = 0;
        double lastTime = 0;
        Timeout timeout;
    };
    struct RevolutionReading {
        float rpm;
        std::uint32_t accum;
        double time;
    };
    void revolutionData(bool listening, const std::shared_ptr<KVSensor>& sensor, Revolutions& r, const Connection& connection,
                        const Connection::Sample& sample, const std::optional<RevolutionReading>& reading);
    // A new count posts the reading and restarts the time-out; an unchanged one does nothing.
    void revolutionStep(const std::shared_ptr<KVSensor>& sensor, Revolutions& r, float rpm, std::uint32_t accum, double time,
                        float strength);
    void revolutionReading(const std::shared_ptr<KVSensor>& sensor, const Revolutions& r, float rpm, std::int32_t accum,
                           float strength);

    void clearSensorHardwareInfos();
    void applyHeartRateSensorHardwareInfo(const platform::sensors::SensorData& data);
    void applySpeedCadenceSensorHardwareInfo(const platform::sensors::SensorData& data);
    void applyKindHardwareInfo(const std::shared_ptr<KVSensor>& sensor, const platform::sensors::SensorData& data);
    static void setBTLEHardwareInfo(KVSensorHardwareInfo& info, const platform::sensors::BtleCommonData& data);
    static void setANTPlusHardwareInfo(KVSensorHardwareInfo& info, const platform::sensors::AntCommonData& data);

    void notifiedSettingsChanged();
    void notifiedSessionReset();
    void disableBTLEBecauseEnterBackground();
    void enableBTLEBecauseEnterForeground();

    void postStatus(const std::shared_ptr<KVSensor>& sensor);
    void postData(const std::shared_ptr<KVSensor>& sensor);
    void post(const char* name, const std::shared_ptr<KVSensor>& sensor);

    std::shared_ptr<Connector> connector_;
    std::shared_ptr<KVFrameworkSettings> settings_;
    std::shared_ptr<KVSensor> heartrateSensor_, speedSensor_, cadenceSensor_, strideSensor_;
    bool listenForHeartrateSensor_ = false, listenForSpeedSensor_ = false, listenForCadenceSensor_ = false,
         listenForStrideSensor_ = false;
    bool useCombinedSpeedCadenceSensor_ = false;
    std::uint8_t lastHeartrateSensorCount_ = 0;
    std::uint16_t lastHeartrateSensorTime_ = 0;
    std::uint8_t lastStrideSensorCount_ = 0;
    double lastStrideSensorTime_ = 0;
    Revolutions wheel_{kAdditionalSensorValuesKeyAccumulatedWheelRevolutions};
    Revolutions crank_{kAdditionalSensorValuesKeyAccumulatedCrankRevolutions};
    Timeout heartrateTimeoutTimer_;
    std::map<std::string, std::uint32_t> currentStateOfHardwareConnectors_;
    std::map<std::int32_t, int> failedSensorConnectionRequest_;
    bool reEnableBtleWhenEnterForeground_ = false;
    platform::MainLoop::TimerId delayedConnectSensors_ = 0;
    platform::ObserverBag observers_;
    bool handlingCallback_ = false;
    std::atomic<int> callbacksQueued_{0};
    std::vector<std::pair<const char*, std::shared_ptr<KVSensor>>> pendingPosts_;
};
