#pragma once
// Owns the process's audio session (platform::AudioSession): the category (playback, or play
// and record while the headset-jack receiver listens), whether the rider's music mixes with
// our speech or is ducked under it, the count of users that hold the session active, and the
// music pause around speech: "kNotifyDisableMusic" / "kNotifyEnableMusic" pairs pause playing
// music at the first and resume it after the last (when vfbPauseMusic is on or recording is
// on; otherwise the music is ducked). Interruptions become "kNotifyAudioSessionBeginInterruption"
// and "kNotifyAudioSessionEndInterruption".
//
// Main thread, except setActive / setInActive, which any thread may call: their change of the
// use count runs on the main thread (the caller waits), so no use is lost.
#include <cstdint>

#include "framework/core/KVModule.h"
#include "platform/NotificationCenter.h"
#include "platform/audio/AudioSession.h"

class KVAudioSessionModule : public KVModule, public platform::AudioSessionDelegate {
    KV_MODULE(KVAudioSessionModule)
public:
    KVAudioSessionModule();
    ~KVAudioSessionModule() override;

    void initializeAfterSettingsAndDelegateHaveBeenSet() override;
    void registerNotifications();

    void setupAudioSession();
    void setupAudioSessionPlaybackOnly();
    void setupAudioSessionPlaybackAndRecording();
    void enableRecording(bool on);
    void setActive();
    void setInActive();
    void notifyDisableMusic();
    void notifyEnableMusic();
    void notifiedSettingsChanged() { setupAudioSession(); }
    void setAudioSessionMixWithOthers(bool on);
    void setAudioSessionOtherMixableAudioShouldDuck(bool on);

    // platform::AudioSessionDelegate
    void beginInterruption() override;
    void endInterruptionWithFlags(unsigned flags) override;

    bool recordingEnabled() const { return recordingEnabled_; }
    std::int32_t activeCount() const { return activeCount_; }
    bool audioSessionInitialized() const { return audioSessionInitialized_; }
    std::int32_t disableCounter() const { return disableCounter_; }
    bool musicPlayerWasPaused() const { return musicPlayerWasPaused_; }
    std::int32_t musicPlayerShuffleModeBeforePausing() const { return musicPlayerShuffleModeBeforePausing_; }

private:
    bool pauseMusic() const;

    bool recordingEnabled_ = false;
    std::int32_t activeCount_ = 0;
    bool audioSessionInitialized_ = false;
    std::int32_t disableCounter_ = 0;
    bool musicPlayerWasPaused_ = false;
    std::int32_t musicPlayerShuffleModeBeforePausing_ = 0;
    platform::ObserverBag observers_;
};
