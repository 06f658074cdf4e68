/*
 * Turns the state and pulse rate of a shared decoder into the status and value of one heart-rate
 * sensor. The setting decides between setupConnector() and shutdownConnector(), at the start and
 * whenever it changes. Decoder callbacks, set-up and shutdown all lead to updateStatus(), which
 * compares the decoder's state with the sensor's, starts or stops the polling timer and posts a
 * change. The rate itself travels separately, through checkRate() on that timer.
 */
#include "framework/sensors/KVSixtyBeatSensorListener.h"

#include <cmath>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/sensors/KVSensorModuleSupport.h"
#include "framework/session/SessionModule.h"
#include "platform/ApplicationEvents.h"

KVSixtyBeatSensorListener::KVSixtyBeatSensorListener() : heartrateSensor_(std::make_shared<KVSensor>()) {
    heartrateSensor_->setSensorType(KVSensor::kTypeHeartRate);
    heartrateSensor_->setSensorStatus(KVSensor::kStatusNotConnected);
    heartrateSensor_->setSignalStrength(1.0f);
    platform::NotificationCenter::defaultCenter().observe(
        observers_, kNotifySixtyBeatEnabledChanged, nullptr, [this](const platform::Notification&) { sixtyBeatEnabledChanged(); });
}

KVSixtyBeatSensorListener::~KVSixtyBeatSensorListener() {
    // Cleared first, so that a change of the setting can no longer set the decoder up again during
    // the teardown.
    observers_.clear();
    shutdownConnector();
    stopTimer();
    platform::MainLoop::main().cancelAll(this);
}

const std::shared_ptr<KVDongleConnection>& KVSixtyBeatSensorListener::connection() {
    if (!connection_) connection_ = KVDongleConnection::sharedKVDongleConnection();
    return connection_;
}

bool KVSixtyBeatSensorListener::enabled() const { return settings_ && settings_->sixtyBeatEnabled(); }

bool KVSixtyBeatSensorListener::rideValid() const {
    // Without a session module there is no valid ride, and the decoder may be stopped in the
    // background.
    auto sessions = SessionModule::sharedSessionModule();
    return sessions && sessions->sessionValid();
}

void KVSixtyBeatSensorListener::startListening() {
    if (enabled()) setupConnector();
}

void KVSixtyBeatSensorListener::sixtyBeatEnabledChanged() {
    if (enabled()) {
        setupConnector();
    } else {
        shutdownConnector();
    }
}

void KVSixtyBeatSensorListener::setupConnector() {
    setUp_ = true;
    // weak_from_this() is empty until a shared_ptr owns the listener, so this cannot be done from
    // the constructor. The delegate is set before the decoder starts, so reports made while
    // starting can reach it.
    connection()->setDelegate(weak_from_this());
    connection()->startListening();
    if (KVHelper::isBackgroundSupported()) {
        // Setting up twice must not leave two sets of observers, which would handle each
        // application event twice.
        applicationObservers_.clear();
        auto& center = platform::NotificationCenter::defaultCenter();
        center.observe(applicationObservers_, platform::kApplicationWillEnterForeground, nullptr,
                       [this](const platform::Notification&) { applicationWillEnterForeground(); });
        center.observe(applicationObservers_, platform::kApplicationDidEnterBackground, nullptr,
                       [this](const platform::Notification&) { applicationDidEnterBackground(); });
    }
    updateStatus();
}

void KVSixtyBeatSensorListener::shutdownConnector() {
    // A listener that was not set up must leave the decoder alone: it may be shared, and
    // connection() would fetch it just to stop it.
    if (!setUp_) return;
    setUp_ = false;
    applicationObservers_.clear();
    connection()->stopListening();
    connection()->setDelegate({});
    updateStatus();
}

void KVSixtyBeatSensorListener::updateStatus() {
    auto& decoder = *connection();
    std::int32_t status = KVSensor::kStatusNotConnected;
    if (decoder.isListening() && decoder.isDongleConnected()) {
        status = KVSensor::kStatusConnected;
        // The timer starts only on the change to connected. Every heart beat report comes through
        // here as well, and restarting the timer each time would keep putting off the rate check.
        if (heartrateSensor_->sensorStatus() != KVSensor::kStatusConnected) startTimer();
    } else {
        stopTimer();
    }
    if (status == heartrateSensor_->sensorStatus()) return;
    // The status is stored before the post, so observers that read the sensor find the new one.
    heartrateSensor_->setSensorStatus(status);
    postSensorNotification(kNotifySensorStatusChangedForSensor, heartrateSensor_);
}

void KVSixtyBeatSensorListener::checkRate() {
    if (heartrateSensor_->sensorStatus() != KVSensor::kStatusConnected) return;
    const auto bpm = static_cast<float>(std::lround(connection()->pulsePerMinute()));  // halves away from zero
    // Compared after rounding, so small movements stay silent: 71.6 and 72.4 both become 72 and
    // are announced once.
    if (bpm == heartrateSensor_->currentSensorValue()) return;
    heartrateSensor_->setCurrentSensorValue(bpm);
    postSensorNotification(kNotifyNewDataForSensor, heartrateSensor_);
}

void KVSixtyBeatSensorListener::startTimer() {
    stopTimer();
    sixtyBeatTimer_ = platform::Timer::scheduled(kRateCheckSeconds, true, [this] { checkRate(); });
}

void KVSixtyBeatSensorListener::stopTimer() {
    if (sixtyBeatTimer_) sixtyBeatTimer_->invalidate();
    sixtyBeatTimer_.reset();
}

void KVSixtyBeatSensorListener::heartBeat(std::int32_t) {
    // The decoder's capture thread: the status is looked at on the main thread.
    std::weak_ptr<KVSixtyBeatSensorListener> weak = weak_from_this();
    // The reported rate is ignored, since checkRate() asks the decoder for it. The weak pointer
    // lets a post that outlives the listener do nothing.
    platform::MainLoop::main().post([weak] {
        if (auto self = weak.lock()) self->bpmUpdated();
    });
}

void KVSixtyBeatSensorListener::dongleStatusChangedToConnected(bool) { updateStatus(); }

void KVSixtyBeatSensorListener::applicationDidEnterBackground() {
    // During a valid ride the decoder goes on listening in the background. Otherwise it merely
    // stops; the delegate and the observers stay, so coming back to the front needs no new set-up.
    if (!rideValid() && enabled()) connection()->stopListening();
}

void KVSixtyBeatSensorListener::applicationWillEnterForeground() {
    if (!rideValid() && enabled()) connection()->startListening();
}
