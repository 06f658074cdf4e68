#pragma once
// A heart-rate sensor fed by the headset-jack receiver's decoder (KVDongleConnection, whose
// delegate it becomes), switched with the setting sixtyBeatEnabled. Nothing in the application
// makes one: the hub's own headset listener is KVAmbrevoldSensorListener, which also pairs,
// watches the volume and fills the hardware record. This one only polls the decoder's rate:
//  - status 2 while the decoder listens and a receiver is in the jack, else 0, announced at
//    once when it changes;
//  - every 2 s while connected, the decoder's beats per minute, rounded, announced when it
//    changed;
//  - in the background without a valid ride the decoder stops, and starts again in front.
//
// Threads: main thread. The decoder's rate reports come on its capture thread and are handed
// to the main loop.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/KVSessionAwareObject.h"
#include "framework/sensors/KVDongleConnection.h"
#include "framework/sensors/KVSensor.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

class KVFrameworkSettings;

class KVSixtyBeatSensorListener : public KVSessionAwareObject,
                                  public KVDongleConnectionDelegate,
                                  public std::enable_shared_from_this<KVSixtyBeatSensorListener> {
public:
    static constexpr double kRateCheckSeconds = 2.0;

    KVSixtyBeatSensorListener();
    ~KVSixtyBeatSensorListener() override;

    void setSettings(std::shared_ptr<KVFrameworkSettings> settings) { settings_ = std::move(settings); }
    // The decoder; the shared one unless set before the first use.
    void setConnection(std::shared_ptr<KVDongleConnection> connection) { connection_ = std::move(connection); }
    const std::shared_ptr<KVDongleConnection>& connection();

    void startListening();
    void setupConnector();
    void shutdownConnector();
    void sixtyBeatEnabledChanged();
    void updateStatus();
    void checkRate();
    void startTimer();
    void stopTimer();

    void beatDetected() {}
    void bpmUpdated() { updateStatus(); }
    void applicationWillEnterForeground();
    void applicationDidEnterBackground();

    // KVDongleConnectionDelegate
    void heartBeat(std::int32_t beatsPerMinute) override;
    void pairingFinished(const std::vector<std::int32_t>&) override {}
    void dongleStatusChangedToConnected(bool connected) override;

    const std::shared_ptr<KVSensor>& heartrateSensor() const { return heartrateSensor_; }
    const std::shared_ptr<platform::Timer>& sixtyBeatTimer() const { return sixtyBeatTimer_; }

private:
    bool enabled() const;
    bool rideValid() const;

    std::shared_ptr<KVSensor> heartrateSensor_;
    std::shared_ptr<platform::Timer> sixtyBeatTimer_;
    std::shared_ptr<KVDongleConnection> connection_;
    std::shared_ptr<KVFrameworkSettings> settings_;
    bool setUp_ = false;
    platform::ObserverBag observers_;             // the switch, for the listener's life
    platform::ObserverBag applicationObservers_;  // background and foreground, while set up
};
