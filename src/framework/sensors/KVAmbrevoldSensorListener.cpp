/*
 * Turns the reports of a heart-rate decoder on the audio input into sensor values and
 * notifications for the rest of the app. The receiver setting drives it: setupConnector takes a
 * use of the recording session and starts the decoder, shutdownConnector undoes both. Beats and
 * pairing results are posted to the main loop before they touch the sensor or the settings, and
 * updateStatus derives the sensor's status from the decoder. While the decoder listens, the
 * playback volume is watched too, and crossing a threshold during playback is announced.
 */
#include "framework/sensors/KVAmbrevoldSensorListener.h"

#include <string>

#include "framework/common/KVHelper.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/device/KVAudioSessionModule.h"
#include "framework/sensors/KVSensorModuleSupport.h"
#include "framework/session/SessionModule.h"
#include "platform/ApplicationEvents.h"
#include "platform/audio/AudioSession.h"

namespace {

// Our own speech holds the music down from before an announcement is queued until it has played
// (one hold per announcement, and the countdown's last seconds), so a hold means we are speaking.
bool voiceCoachIsSpeaking() {
    auto session = KVAudioSessionModule::sharedKVAudioSessionModule();
    return session && session->disableCounter() > 0;
}

}  // namespace

KVAmbrevoldSensorListener::KVAmbrevoldSensorListener() : heartrateSensor_(std::make_shared<KVSensor>()) {
    heartrateSensor_->setSensorType(KVSensor::kTypeHeartRate);
    heartrateSensor_->setSensorStatus(KVSensor::kStatusNotConnected);
    heartrateSensor_->setSignalStrength(1.0f);
    registerNotifications();
}

// Observers go first, so that a change of the setting cannot set the receiver up again during
// destruction. The last line drops the delayed volume check, which holds a bare pointer to this
// object.
KVAmbrevoldSensorListener::~KVAmbrevoldSensorListener() {
    observers_.clear();
    shutdownConnector();
    platform::MainLoop::main().cancelAll(this);
}

const std::shared_ptr<KVDongleConnection>& KVAmbrevoldSensorListener::connection() {
    if (!connection_) connection_ = KVDongleConnection::sharedKVDongleConnection();
    return connection_;
}

void KVAmbrevoldSensorListener::registerNotifications() {
    platform::NotificationCenter::defaultCenter().observe(
        observers_, kNotifySixtyBeatEnabledChanged, nullptr,
        [this](const platform::Notification&) { notifiedAmbrevoldSensorEnabledChanged(); });
}

bool KVAmbrevoldSensorListener::receiverEnabled() const { return settings_ && settings_->sixtyBeatEnabled(); }

// With the setting off nothing starts here; the observer registered in the constructor sets the
// receiver up once the setting is turned on.
void KVAmbrevoldSensorListener::startListening() {
    if (receiverEnabled()) setupConnector();
}

void KVAmbrevoldSensorListener::notifiedAmbrevoldSensorEnabledChanged() {
    if (receiverEnabled()) {
        setupConnector();
    } else {
        shutdownConnector();
    }
}

// ---- switching the receiver

void KVAmbrevoldSensorListener::setupConnector() {
    if (setUp_) {
        // On again: listen to the paired strap, without taking a second use of the audio session.
        connection()->connectToId(settings_ ? settings_->pairedAmbrevoldSensorCode() : -1);
        return;
    }
    // setUp_ pairs each enableRecording(true) with one enableRecording(false), however often the
    // setting is reported.
    setUp_ = true;
    // Set before listening starts, so that the first reports find their receiver. It needs an
    // owning shared_ptr, which does not exist yet in the constructor; hence the separate
    // startListening.
    connection()->setDelegate(weak_from_this());
    if (auto session = KVAudioSessionModule::sharedKVAudioSessionModule()) session->enableRecording(true);
    startListeningToAmbrevoldDongle();
    connection()->connectToId(settings_ ? settings_->pairedAmbrevoldSensorCode() : -1);
    if (KVHelper::isBackgroundSupported()) {
        auto& center = platform::NotificationCenter::defaultCenter();
        center.observe(applicationObservers_, platform::kApplicationWillEnterForeground, nullptr,
                       [this](const platform::Notification&) { applicationWillEnterForeground(); });
        center.observe(applicationObservers_, platform::kApplicationDidEnterBackground, nullptr,
                       [this](const platform::Notification&) { applicationDidEnterBackground(); });
    }
    // The decoder starts its capture after this turn of the loop; its presence report then
    // brings the status up.
    updateStatus();
}

void KVAmbrevoldSensorListener::shutdownConnector() {
    if (!setUp_) return;
    setUp_ = false;
    // Without this, a return to the foreground could still call into a receiver that is switched
    // off.
    applicationObservers_.clear();
    dongleConnectionStoppedForBackground_ = false;
    if (auto session = KVAudioSessionModule::sharedKVAudioSessionModule()) session->enableRecording(false);
    stopListeningToAmbrevoldDongle();
    connection()->setDelegate({});
    // The decoder has no delegate to report to by now, so the status is brought up to date by
    // hand.
    updateStatus();
}

void KVAmbrevoldSensorListener::startListeningToAmbrevoldDongle() {
    // Setup and the return to the foreground both start listening; the flag keeps a second call
    // from adding another timer and volume watch.
    if (listeningToDongle_) return;
    listeningToDongle_ = true;
    connection()->startListening();
    volumeWatch_ = platform::AudioSession::shared().outputVolume().observe(
        [this](const float& volume, const float&) { volumeChanged(volume); });
    // The volume watch alone is not enough: the verdict also depends on other audio, our own
    // speech and the sensor's status, which can change while the volume stays the same.
    checkSystemVolumeTimer_ = platform::Timer::scheduled(kCheckSystemVolumeSeconds, true, [this] { checkSystemVolume(); });
}

void KVAmbrevoldSensorListener::stopListeningToAmbrevoldDongle() {
    if (!listeningToDongle_) return;
    listeningToDongle_ = false;
    if (checkSystemVolumeTimer_) checkSystemVolumeTimer_->invalidate();
    checkSystemVolumeTimer_.reset();
    volumeWatch_.reset();
    connection()->stopListening();
}

void KVAmbrevoldSensorListener::startPairing() {
    connection()->pair();
    updateStatus();
}

void KVAmbrevoldSensorListener::updateStatus() {
    auto& decoder = *connection();
    std::int32_t status = KVSensor::kStatusConnected;
    // A decoder that is not listening or has no dongle outranks pairing: pairing with the dongle
    // unplugged shows as not connected, not as listening.
    if (!decoder.isListening() || !decoder.isDongleConnected()) {
        status = KVSensor::kStatusNotConnected;
    } else if (decoder.isPairing()) {
        status = KVSensor::kStatusListening;
    }
    // Only a real change goes on, so callers may call this whenever something might have changed.
    if (status == heartrateSensor_->sensorStatus()) return;
    // The details belong to the previous connection; the next beat passed on fills them in again.
    if (auto info = heartrateSensor_->hardwareInfo()) info->reset();
    heartrateSensor_->setSensorStatus(status);
    postSensorNotification(kNotifySensorStatusChangedForSensor, heartrateSensor_);
}

// ---- the decoder's reports

void KVAmbrevoldSensorListener::onMain(std::function<void(KVAmbrevoldSensorListener&)> work) {
    // A report still waiting in the main loop when the listener is destroyed finds the weak
    // pointer empty and is dropped.
    std::weak_ptr<KVAmbrevoldSensorListener> weak = weak_from_this();
    platform::MainLoop::main().post([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

void KVAmbrevoldSensorListener::heartBeat(std::int32_t beatsPerMinute) {
    onMain([beatsPerMinute](KVAmbrevoldSensorListener& self) { self.passOnHeartRate(beatsPerMinute); });
}

void KVAmbrevoldSensorListener::pairingFinished(const std::vector<std::int32_t>& strapIds) {
    // The first id wins and -1 stands for no strap: {17, 4} stores 17, an empty list stores -1.
    const std::int32_t strapId = strapIds.empty() ? -1 : strapIds.front();
    onMain([strapId](KVAmbrevoldSensorListener& self) { self.storePairing(strapId); });
}

// The flag is ignored, since updateStatus asks the decoder itself and also takes listening and
// pairing into account.
void KVAmbrevoldSensorListener::dongleStatusChangedToConnected(bool) { updateStatus(); }

void KVAmbrevoldSensorListener::passOnHeartRate(std::int32_t beatsPerMinute) {
    if (heartrateSensor_->sensorStatus() != KVSensor::kStatusConnected) return;  // pairing or off: dropped
    heartrateSensor_->setCurrentSensorValue(static_cast<float>(beatsPerMinute));
    // Filled in before the notification, so that its observers see the value and the matching
    // hardware details together.
    applyHeartRateSensorHardwareInfo();
    postSensorNotification(kNotifyNewDataForSensor, heartrateSensor_);
}

void KVAmbrevoldSensorListener::storePairing(std::int32_t strapId) {
    if (settings_) settings_->setPairedAmbrevoldSensorCode(strapId);
    if (auto delegate = delegate_.lock()) delegate->saveSettings();
    // The decoder still listens to the id it decoded last, which need not be the one most often
    // heard (nor -1 after a time-out): from now on it listens to the strap just stored.
    connection()->connectToId(strapId);
    updateStatus();
    // Sent last: whoever reacts to it finds the new code in the settings and the status already
    // updated.
    postNotificationNameObjectUserObject(kNotifyPairingAmbrevoldSensorsDone, nullptr);
}

void KVAmbrevoldSensorListener::applyHeartRateSensorHardwareInfo() {
    auto info = heartrateSensor_->hardwareInfo();
    if (!info) {
        info = std::make_shared<KVSensorHardwareInfo>();
        heartrateSensor_->setHardwareInfo(info);
    }
    const std::int32_t strap = connection()->strapId();
    info->setVendor("ambrevold");
    info->setName({});
    info->setFirmwareVersion({});
    // Strap 17 reads "5.3 kHz coded 17"; -1, no particular strap, reads just "5.3 kHz".
    info->setConnectionType(strap == -1 ? std::string("5.3 kHz") : "5.3 kHz coded " + std::to_string(strap));
}

// ---- loud playback

void KVAmbrevoldSensorListener::checkSystemVolume() { volumeChanged(platform::AudioSession::shared().outputVolume().get()); }

void KVAmbrevoldSensorListener::volumeChanged(float volume) {
    // Volume matters only while the sensor is connected and something is playing. Otherwise each
    // call returns to the below state and posts its notification, even if that state already held.
    if (heartrateSensor_->sensorStatus() != KVSensor::kStatusConnected ||
        !(platform::AudioSession::shared().otherAudioIsPlaying().get() || voiceCoachIsSpeaking())) {
        switchToVolumeBelowInterferenceThresholdState();
        return;
    }
    // Here a notification goes out only when the threshold is crossed. A volume exactly at the
    // threshold counts as below.
    if (!volumeAboveInterferenceThreshold_ && volume > kVolumeInterferenceThreshold) {
        switchToVolumeAboveInterferenceThresholdState();
    } else if (volumeAboveInterferenceThreshold_ && volume <= kVolumeInterferenceThreshold) {
        switchToVolumeBelowInterferenceThresholdState();
    }
}

void KVAmbrevoldSensorListener::switchToVolumeBelowInterferenceThresholdState() {
    volumeAboveInterferenceThreshold_ = false;
    postNotificationNameObjectUserObject(kNotifyAmbrevoldDongleSystemVolumeBelowThreshold, nullptr);
}

void KVAmbrevoldSensorListener::switchToVolumeAboveInterferenceThresholdState() {
    volumeAboveInterferenceThreshold_ = true;
    postNotificationNameObjectUserObject(kNotifyAmbrevoldDongleSystemVolumeAboveThresholdWarning, nullptr);
}

// ---- background

void KVAmbrevoldSensorListener::applicationDidEnterBackground() {
    auto sessions = SessionModule::sharedSessionModule();
    const bool rideValid = sessions && sessions->sessionValid();
    if (rideValid || !receiverEnabled() || sessionCountdownIsRunning()) return;  // a ride keeps it listening
    // Remembers that the background, not the setting, stopped the decoder, so the return to the
    // foreground restarts only what was stopped here. setUp_ and the use of the recording session
    // stay as they are.
    dongleConnectionStoppedForBackground_ = true;
    stopListeningToAmbrevoldDongle();
}

void KVAmbrevoldSensorListener::applicationWillEnterForeground() {
    auto sessions = SessionModule::sharedSessionModule();
    const bool rideValid = sessions && sessions->sessionValid();
    if (!rideValid && receiverEnabled() && dongleConnectionStoppedForBackground_) {
        dongleConnectionStoppedForBackground_ = false;
        startListeningToAmbrevoldDongle();
    }
    // Runs on each return, restarted or not, since the volume or the playing audio may have
    // changed meanwhile. Passing this as the owner lets the destructor cancel it.
    platform::MainLoop::main().callAfter(kVolumeCheckAfterForegroundSeconds, this, [this] { checkSystemVolume(); });
}
