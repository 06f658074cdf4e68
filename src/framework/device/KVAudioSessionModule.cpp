/*
 * Configures the shared audio session and keeps two independent counts over it: activeCount_ for
 * users that need the session on, and disableCounter_ for overlapping requests to silence the
 * music. setupAudioSession() is the one place that chooses the category; settings changes,
 * enableRecording() and the first use of either count lead to it. Interruptions leave both counts
 * alone, so the end of one can restore the session from them.
 */
#include "framework/device/KVAudioSessionModule.h"

#include <cstdio>

#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/device/KVMusicPlayerModule.h"
#include "platform/MainLoop.h"

KV_REGISTER_MODULE(KVAudioSessionModule)

namespace {

platform::AudioSession& session() { return platform::AudioSession::shared(); }

}  // namespace

KVAudioSessionModule::KVAudioSessionModule() { registerNotifications(); }

KVAudioSessionModule::~KVAudioSessionModule() {
    observers_.clear();
    // Checked first, so that a delegate set by someone else in the meantime is not removed.
    if (session().delegate() == this) session().setDelegate(nullptr);
}

void KVAudioSessionModule::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifySettingsData, nullptr, [this](const platform::Notification&) { notifiedSettingsChanged(); });
    center.observe(observers_, kNotifyEnableMusic, nullptr, [this](const platform::Notification&) { notifyEnableMusic(); });
    center.observe(observers_, kNotifyDisableMusic, nullptr, [this](const platform::Notification&) { notifyDisableMusic(); });
}

void KVAudioSessionModule::initializeAfterSettingsAndDelegateHaveBeenSet() {
    if (const std::int32_t status = session().initialize(); status != 0)
        std::fprintf(stderr, "ERROR INITIALIZING AUDIO SESSION! %ld\n", long(status));
    setupAudioSession();
    // Set last, so that interruptions reach this module only once the category and its options are
    // in place.
    session().setDelegate(this);
}

bool KVAudioSessionModule::pauseMusic() const { return settings_ && settings_->vfbPauseMusic(); }

void KVAudioSessionModule::setupAudioSession() {
    audioSessionInitialized_ = true;
    // The session is switched off while its category changes and comes back on below only if
    // someone still holds it. With activeCount_ at 2, a settings change goes off, reconfigures and
    // goes on again, and the count stays 2.
    session().setActive(false);
    if (recordingEnabled_) {
        setupAudioSessionPlaybackAndRecording();
    } else {
        setupAudioSessionPlaybackOnly();
    }
    if (activeCount_ >= 1) session().setActive(true);
}

void KVAudioSessionModule::setupAudioSessionPlaybackOnly() {
    session().setCategory(platform::AudioSession::Category::MediaPlayback);
    if (pauseMusic()) {
        setAudioSessionMixWithOthers(true);  // the music is paused for speech, so it simply mixes
    } else {
        setAudioSessionOtherMixableAudioShouldDuck(true);  // the music plays on, lowered
    }
}

void KVAudioSessionModule::setupAudioSessionPlaybackAndRecording() {
    // Skips setting a category that is already in place; the speaker override and mixing below are
    // applied on every pass.
    if (session().category() != platform::AudioSession::Category::PlayAndRecord) {
        session().setCategory(platform::AudioSession::Category::PlayAndRecord);
        setAudioSessionOtherMixableAudioShouldDuck(false);
    }
    session().setOverrideCategoryDefaultToSpeaker(true);
    setAudioSessionMixWithOthers(true);
}

void KVAudioSessionModule::enableRecording(bool on) {
    recordingEnabled_ = on;
    setupAudioSession();
}

void KVAudioSessionModule::setActive() {
    // The caller blocks until the main thread has run this, so it must not hold anything the main
    // thread is waiting for.
    platform::MainLoop::main().postAndWait([this] {
        if (!audioSessionInitialized_) setupAudioSession();
        ++activeCount_;
        session().setActive(true, platform::AudioSession::kNotifyOthersOnDeactivation);
    });
}

void KVAudioSessionModule::setInActive() {
    platform::MainLoop::main().postAndWait([this] {
        if (!audioSessionInitialized_) setupAudioSession();
        // A surplus call takes the count from 0 to -1, which also falls through and is put back to
        // 0. Left negative, it would swallow the next setActive().
        if (--activeCount_ > 0) return;
        session().setActive(false);
        activeCount_ = 0;
    });
}

void KVAudioSessionModule::notifyDisableMusic() {
    if (!audioSessionInitialized_) setupAudioSession();
    if (disableCounter_ > 0) {
        ++disableCounter_;
        return;
    }
    disableCounter_ = 0;
    if (pauseMusic() || recordingEnabled_) {
        // In play-and-record ducking is off, so the music is paused whatever the setting says.
        auto music = KVMusicPlayerModule::sharedKVMusicPlayerModule();
        if (music && music->isPlaying()) {
            postNotificationNameObjectUserObject(kNotifyTemporarlyDisableListeningForRemoteEvents, this);
            // Saved before the pause, since notifyEnableMusic() puts this mode back after playing
            // again.
            musicPlayerShuffleModeBeforePausing_ = music->shuffleMode();
            music->pause();
            musicPlayerWasPaused_ = true;
        } else {
            // Music that was silent already must not be started by the matching enable.
            musicPlayerWasPaused_ = false;
        }
    }
    // Counts even when nothing was paused, so that pairs stay matched: two disables give 2, the
    // first enable leaves 1 and returns, the second reaches 0 and resumes.
    ++disableCounter_;
}

void KVAudioSessionModule::notifyEnableMusic() {
    if (!audioSessionInitialized_) setupAudioSession();
    if (--disableCounter_ > 0) return;
    disableCounter_ = 0;
    // The flag decides here, not the setting, so music paused earlier resumes even if
    // vfbPauseMusic was switched off in between.
    if (!musicPlayerWasPaused_) return;
    postNotificationNameObjectUserObject(kNotifyTemporarlyDisableListeningForRemoteEvents, this);
    if (auto music = KVMusicPlayerModule::sharedKVMusicPlayerModule()) {
        music->play();
        music->setShuffleMode(musicPlayerShuffleModeBeforePausing_);
    }
    musicPlayerWasPaused_ = false;
}

void KVAudioSessionModule::setAudioSessionMixWithOthers(bool on) { session().setMixWithOthers(on); }

void KVAudioSessionModule::setAudioSessionOtherMixableAudioShouldDuck(bool on) {
    session().setOtherMixableAudioShouldDuck(on);
}

void KVAudioSessionModule::beginInterruption() {
    postNotificationNameObjectUserObject(kNotifyAudioSessionBeginInterruption, this);
}

void KVAudioSessionModule::endInterruptionWithFlags(unsigned) {
    if (pauseMusic() || recordingEnabled_) {
        setAudioSessionMixWithOthers(true);
    } else {
        setAudioSessionOtherMixableAudioShouldDuck(true);
    }
    // Reactivates before the notification goes out, so that listeners who start speaking at once
    // find the session on.
    if (activeCount_ >= 1) session().setActive(true, platform::AudioSession::kNotifyOthersOnDeactivation);
    postNotificationNameObjectUserObject(kNotifyAudioSessionEndInterruption, this);
}
