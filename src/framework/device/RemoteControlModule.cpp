/*
 * Listens for playback changes of the system player and pairs two of them into one remote-control
 * event. Each notification runs iPodPlaybackStateChanged, which compares the player's present
 * state with lastPlaybackState_ and keeps the first toggle of a pair in lastToggleDate_. A counter
 * of pending re-enable calls gates this listening. Separately, leaving and entering the foreground
 * start and stop a location manager, limited by a one-shot timer.
 */
#include "framework/device/RemoteControlModule.h"

#include "framework/common/KVHelper.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/session/SessionModule.h"
#include "platform/ApplicationEvents.h"
#include "platform/audio/SystemMusicPlayer.h"

KV_REGISTER_MODULE(RemoteControlModule)

namespace {

// Stopped and paused are halted; playing, interrupted and seeking are sounding.
bool isSounding(std::int32_t state) { return state != platform::SystemMusicPlayer::Stopped && state != platform::SystemMusicPlayer::Paused; }

}  // namespace

RemoteControlModule::RemoteControlModule() {
    platform::NotificationCenter::defaultCenter().observe(
        observers_, platform::SystemMusicPlayer::kPlaybackStateDidChange, nullptr,
        [this](const platform::Notification&) { iPodPlaybackStateChanged(); });
    registerDelegates();
}

RemoteControlModule::~RemoteControlModule() {
    // The handlers, the timer and the delayed calls all capture this, so each is cut off before
    // the members go.
    observers_.clear();
    if (preventSleepingLocationManager_) preventSleepingLocationManager_->stopUpdatingLocation();
    if (sleepPreventationTimer_) sleepPreventationTimer_->invalidate();
    platform::MainLoop::main().cancelAll(this);
}

void RemoteControlModule::registerDelegates() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyTemporarlyDisableListeningForRemoteEvents, nullptr,
                   [this](const platform::Notification&) { notifyTemporarlyDisableListeningForRemoteEvents(); });
    // Without background support neither handler is registered, so these events never start sleep
    // prevention.
    if (KVHelper::isBackgroundSupported()) {
        center.observe(observers_, platform::kApplicationWillResignActive, nullptr,
                       [this](const platform::Notification&) { applicationWillResignActive(); });
        center.observe(observers_, platform::kApplicationDidBecomeActive, nullptr,
                       [this](const platform::Notification&) { applicationDidBecomeActive(); });
    }
}

bool RemoteControlModule::enabled() const { return settings_ && settings_->remoteControlEventsEnabled(); }

void RemoteControlModule::iPodPlaybackStateChanged() {
    if (!enabled() || !listeningEnabled_) return;
    // The player's state now, not what the notification carried.
    const std::int32_t state = platform::SystemMusicPlayer::shared().playbackState();
    if (isSounding(state) != isSounding(lastPlaybackState_)) {
        const double now = platform::MainLoop::main().now();
        // Toggles at 10.0 and 11.2 s are 1.2 s apart and post the event. With 10.0, 10.3 and 11.0
        // s, the second comes too early and becomes the new start, and the third completes the
        // pair after 0.7 s.
        if (lastToggleDate_ && now - *lastToggleDate_ > kMinClickInterval && now - *lastToggleDate_ < kMaxClickInterval) {
            postNotificationNameObjectUserObject(kNotifyRemoteControlEvent, this);
            // Cleared so that a third toggle starts a new pair instead of forming another with the
            // second.
            lastToggleDate_.reset();
        } else {
            lastToggleDate_ = now;  // opens a new pair
        }
    }
    lastPlaybackState_ = state;
}

void RemoteControlModule::notifyTemporarlyDisableListeningForRemoteEvents() {
    listeningEnabled_ = false;
    // Each announcement schedules its own call. With announcements at 0 and 0.3 s, the call at 0.5
    // s lowers the counter from 2 to 1 and returns; the one at 0.8 s reaches 0 and listening
    // resumes.
    ++disableCounter_;
    platform::MainLoop::main().callAfter(kTemporaryDisableSeconds, this, [this] { reenableListening(); });
}

void RemoteControlModule::reenableListening() {
    if (--disableCounter_ > 0) return;
    listeningEnabled_ = true;
    disableCounter_ = 0;
}

void RemoteControlModule::activateSleepPreventation() {
    auto session = SessionModule::sharedSessionModule();
    // A recording ride keeps the application running by itself.
    if ((session && session->sessionValid()) || !enabled()) return;
    // A repeated activation starts the full period again; the old timer would otherwise end it
    // early.
    if (sleepPreventationTimer_) sleepPreventationTimer_->invalidate();
    sleepPreventationTimer_ = platform::Timer::scheduled(kSleepPreventionSeconds, false, [this] { deactivateSleepPreventation(); });
    if (!preventSleepingLocationManager_) preventSleepingLocationManager_ = platform::LocationManager::create();
    preventSleepingLocationManager_->startUpdatingLocation();
    activeSleepPreventation_ = true;
}

void RemoteControlModule::deactivateSleepPreventation() {
    // Reached from the timer and from the return to the foreground; whichever comes second finds
    // nothing to do.
    if (!activeSleepPreventation_) return;
    activeSleepPreventation_ = false;
    if (sleepPreventationTimer_) {
        sleepPreventationTimer_->invalidate();
        sleepPreventationTimer_.reset();
    }
    if (preventSleepingLocationManager_) preventSleepingLocationManager_->stopUpdatingLocation();
}
