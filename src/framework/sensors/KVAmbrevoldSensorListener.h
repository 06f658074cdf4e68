#pragma once
// The headset-jack heart-rate receiver's listener: one heart-rate sensor kept current from the
// decoder (KVDongleConnection), whose delegate it is. It switches the receiver on and off with the
// setting sixtyBeatEnabled, connects the decoder to the paired strap, runs pairing on the rider's
// request and stores its result, turns the decoder's state into the sensor's status (0 off, not
// listening or not on the audio route; 1 pairing; 2 connected), passes heart rates on as
// "kNotifyNewDataForSensor" with the sensor's hardware record filled, stops the receiver in the
// background when no ride or countdown runs, and watches the output volume, since loud playback
// disturbs the receiver on the shared jack ("kNotifyAmbrevoldDongleSystemVolumeAboveThresholdWarning"
// once per crossing of 0.75 while audio plays, "...BelowThreshold" otherwise).
//
// Threads: everything runs on the main thread. The decoder tells heart rates and the pairing
// result on its capture thread; they are handed to the main loop in order, and only there is the
// sensor changed and announced.
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/KVSessionAwareObject.h"
#include "framework/sensors/KVDongleConnection.h"
#include "framework/sensors/KVSensor.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Observable.h"

class KVFrameworkDelegate;
class KVFrameworkSettings;

class KVAmbrevoldSensorListener : public KVSessionAwareObject,
                                  public KVDongleConnectionDelegate,
                                  public std::enable_shared_from_this<KVAmbrevoldSensorListener> {
public:
    static constexpr float kVolumeInterferenceThreshold = 0.75f;  // of the output volume, 0..1
    static constexpr double kCheckSystemVolumeSeconds = 30.0;
    static constexpr double kVolumeCheckAfterForegroundSeconds = 1.0;

    KVAmbrevoldSensorListener();
    ~KVAmbrevoldSensorListener() override;

    // The hub's settings (sixtyBeatEnabled, pairedAmbrevoldSensorCode) and delegate (saveSettings).
    void setSettings(std::shared_ptr<KVFrameworkSettings> settings) { settings_ = std::move(settings); }
    void setDelegate(std::weak_ptr<KVFrameworkDelegate> delegate) { delegate_ = std::move(delegate); }
    // The decoder; the shared one unless set before the first use.
    void setConnection(std::shared_ptr<KVDongleConnection> connection) { connection_ = std::move(connection); }
    const std::shared_ptr<KVDongleConnection>& connection();

    // Called once by the hub: sets the receiver up when it is switched on.
    void startListening();
    void setupConnector();
    void shutdownConnector();
    void startListeningToAmbrevoldDongle();
    void stopListeningToAmbrevoldDongle();
    // A new pairing (the heart-rate settings screen); the status is 1 until it ends.
    void startPairing();
    void updateStatus();

    // KVDongleConnectionDelegate
    void heartBeat(std::int32_t beatsPerMinute) override;
    void pairingFinished(const std::vector<std::int32_t>& strapIds) override;
    void dongleStatusChangedToConnected(bool connected) override;

    void checkSystemVolume();
    void volumeChanged(float volume);
    void applicationWillEnterForeground();
    void applicationDidEnterBackground();

    const std::shared_ptr<KVSensor>& heartrateSensor() const { return heartrateSensor_; }
    bool volumeAboveInterferenceThreshold() const { return volumeAboveInterferenceThreshold_; }
    const std::shared_ptr<platform::Timer>& checkSystemVolumeTimer() const { return checkSystemVolumeTimer_; }
    bool isSetUp() const { return setUp_; }

private:
    void registerNotifications();
    void notifiedAmbrevoldSensorEnabledChanged();
    bool receiverEnabled() const;
    // On the main loop, in the order the decoder told them.
    void onMain(std::function<void(KVAmbrevoldSensorListener&)> work);
    void passOnHeartRate(std::int32_t beatsPerMinute);
    void storePairing(std::int32_t strapId);
    void applyHeartRateSensorHardwareInfo();
    void switchToVolumeBelowInterferenceThresholdState();
    void switchToVolumeAboveInterferenceThresholdState();

    std::shared_ptr<KVSensor> heartrateSensor_;
    std::shared_ptr<KVDongleConnection> connection_;
    std::shared_ptr<KVFrameworkSettings> settings_;
    std::weak_ptr<KVFrameworkDelegate> delegate_;
    bool volumeAboveInterferenceThreshold_ = false;
    bool dongleConnectionStoppedForBackground_ = false;
    bool setUp_ = false;
    bool listeningToDongle_ = false;
    std::shared_ptr<platform::Timer> checkSystemVolumeTimer_;
    platform::Subscription volumeWatch_;
    platform::ObserverBag observers_;            // the switch, for the listener's life
    platform::ObserverBag applicationObservers_;  // background and foreground, while set up
};
