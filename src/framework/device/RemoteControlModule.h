#pragma once
// Turns a click of the headset's play/pause button (here also the window's media keys and
// the desktop's media controls, which all toggle the system music player) into one
// "kNotifyRemoteControlEvent": two toggles between halted (stopped, paused) and sounding
// (every other state) more than 0.5 s and less than 2 s apart. Toggles that the program
// causes itself are announced by "kNotifyTemporarlyDisableListeningForRemoteEvents" and
// ignored for 0.5 s after the last such announcement. Without a valid ride, the module keeps
// the application awake for 120 s after it leaves the foreground (a location manager running),
// so that a click still reaches the ride tab. Reads remoteControlEventsEnabled at the moment
// of use. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>

#include "framework/core/KVModule.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/location/LocationManager.h"

class RemoteControlModule : public KVModule {
    KV_MODULE(RemoteControlModule)
public:
    static constexpr double kMinClickInterval = 0.5;       // seconds, exclusive
    static constexpr double kMaxClickInterval = 2.0;       // seconds, exclusive
    static constexpr double kTemporaryDisableSeconds = 0.5;
    static constexpr double kSleepPreventionSeconds = 120;

    RemoteControlModule();
    ~RemoteControlModule() override;

    void registerDelegates();
    void iPodPlaybackStateChanged();
    void notifyTemporarlyDisableListeningForRemoteEvents();
    void reenableListening();
    void applicationWillResignActive() { activateSleepPreventation(); }
    void applicationDidBecomeActive() { deactivateSleepPreventation(); }
    void activateSleepPreventation();
    void deactivateSleepPreventation();

    std::int32_t lastPlaybackState() const { return lastPlaybackState_; }
    // Seconds since 1970 on the main loop's clock.
    std::optional<double> lastToggleDate() const { return lastToggleDate_; }
    void setLastToggleDate(std::optional<double> d) { lastToggleDate_ = d; }
    bool listeningEnabled() const { return listeningEnabled_; }
    std::int32_t disableCounter() const { return disableCounter_; }
    bool activeSleepPreventation() const { return activeSleepPreventation_; }
    const std::shared_ptr<platform::Timer>& sleepPreventationTimer() const { return sleepPreventationTimer_; }
    void setSleepPreventationTimer(std::shared_ptr<platform::Timer> t) { sleepPreventationTimer_ = std::move(t); }
    const std::shared_ptr<platform::LocationManager>& preventSleepingLocationManager() const {
        return preventSleepingLocationManager_;
    }
    void setPreventSleepingLocationManager(std::shared_ptr<platform::LocationManager> m) {
        preventSleepingLocationManager_ = std::move(m);
    }

private:
    bool enabled() const;

    std::int32_t lastPlaybackState_ = 0;
    std::optional<double> lastToggleDate_;
    bool listeningEnabled_ = true;
    std::int32_t disableCounter_ = 0;
    bool activeSleepPreventation_ = false;
    std::shared_ptr<platform::Timer> sleepPreventationTimer_;
    std::shared_ptr<platform::LocationManager> preventSleepingLocationManager_;
    platform::ObserverBag observers_;
};
