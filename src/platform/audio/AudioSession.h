#pragma once
// The process's audio session, in the manner of the phone's: a category (playback only, or
// play and record), whether other audio mixes with ours or is ducked under it, the
// loudspeaker override, activation, interruptions, the audio route, the output volume and
// whether other audio plays.
//
// "Other audio" here is the system music player (SystemMusicPlayer), which on the phone is
// another program: while our session is active with ducking on, its gain drops to
// kDuckedGain; while it is active neither mixing nor ducking, other audio is interrupted
// until we deactivate; otherwise it plays at its own volume. Our own players are never ducked.
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Observable.h"

namespace platform {

class AudioSessionDelegate {
public:
    virtual ~AudioSessionDelegate() = default;
    virtual void beginInterruption() {}
    virtual void endInterruptionWithFlags(unsigned flags) { (void)flags; }
};

class AudioSession {
public:
    enum class Category { SoloAmbient, MediaPlayback, PlayAndRecord };
    // setActive's option: tell other audio that it may resume once we deactivate.
    static constexpr unsigned kNotifyOthersOnDeactivation = 1;
    static constexpr float kDuckedGain = 0.3f;
    static constexpr double kHardwareSampleRate = 44100;  // Hz

    static AudioSession& shared();

    // The platform's initialisation: 0 on success (every time here).
    std::int32_t initialize();

    Category category() const { return category_; }
    void setCategory(Category c) { category_ = c; }
    bool mixWithOthers() const { return mixWithOthers_; }
    void setMixWithOthers(bool on);
    bool otherMixableAudioShouldDuck() const { return duck_; }
    void setOtherMixableAudioShouldDuck(bool on);
    bool overrideCategoryDefaultToSpeaker() const { return defaultToSpeaker_; }
    void setOverrideCategoryDefaultToSpeaker(bool on) { defaultToSpeaker_ = on; }

    double preferredHardwareSampleRate() const { return preferredRate_; }
    void setPreferredHardwareSampleRate(double hz) { preferredRate_ = hz; }
    double currentHardwareSampleRate() const { return kHardwareSampleRate; }
    int currentHardwareInputChannels() const { return 1; }

    // The route sound takes, named as the phone names it: "HeadsetInOut" (a headset with its
    // microphone in the jack), "MicrophoneWired", "Headphone", "MicrophoneBuiltIn"; empty while
    // unknown. The capture that watches the sound server keeps it current (or a test sets it);
    // observers hear every change.
    Observable<std::string>& route() { return route_; }
    // The output volume the rider set, 0..1: on the phone one volume, which the system music
    // player's volume is here (SystemMusicPlayer keeps it current).
    Observable<float>& outputVolume() { return outputVolume_; }
    // Whether other audio (the system music player) is playing now.
    Observable<bool>& otherAudioIsPlaying() { return otherAudioIsPlaying_; }

    bool isActive() const { return active_; }
    // Errors are values on the phone; activation never fails here.
    bool setActive(bool active, unsigned flags = 0);
    // The latest activations (true) and deactivations (false), in order (tests).
    const std::vector<bool>& activationHistory() const { return history_; }

    // The gain other audio plays at now (1, or kDuckedGain while we duck it).
    Observable<float>& othersGain() { return othersGain_; }
    // Whether other audio is interrupted now (we are active and neither mix nor duck).
    Observable<bool>& othersInterrupted() { return othersInterrupted_; }

    void setDelegate(AudioSessionDelegate* delegate) { delegate_ = delegate; }
    AudioSessionDelegate* delegate() const { return delegate_; }
    // The sound server took the audio away (a call) and gave it back; told to the delegate.
    void beginInterruption();
    void endInterruption(unsigned flags);

    // Tests: everything back to the start.
    void resetForTesting();

private:
    AudioSession() = default;
    void updateOthersGain();

    Category category_ = Category::SoloAmbient;
    bool mixWithOthers_ = false, duck_ = false, defaultToSpeaker_ = false;
    bool active_ = false;
    double preferredRate_ = kHardwareSampleRate;
    std::vector<bool> history_;
    Observable<float> othersGain_{1.0f};
    Observable<bool> othersInterrupted_{false};
    Observable<std::string> route_;
    Observable<float> outputVolume_{1.0f};
    Observable<bool> otherAudioIsPlaying_{false};
    AudioSessionDelegate* delegate_ = nullptr;
};

}  // namespace platform
