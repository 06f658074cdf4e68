/*
 * Holds the session's settings and works out from them what happens to other audio. The setters
 * for mixing, ducking and activation end in updateOthersGain(), which publishes a gain and an
 * interrupted flag as observables. Interruptions are only passed on to the delegate, if there is
 * one.
 */
#include "platform/audio/AudioSession.h"

namespace platform {

namespace {
constexpr std::size_t kHistoryLimit = 256;  // a long ride activates once per announcement
}

AudioSession& AudioSession::shared() {
    static AudioSession* session = new AudioSession;
    return *session;
}

std::int32_t AudioSession::initialize() { return 0; }

void AudioSession::setMixWithOthers(bool on) {
    mixWithOthers_ = on;
    updateOthersGain();
}

void AudioSession::setOtherMixableAudioShouldDuck(bool on) {
    duck_ = on;
    updateOthersGain();
}

bool AudioSession::setActive(bool active, unsigned) {
    active_ = active;
    history_.push_back(active);
    // The 257th entry pushes out the oldest.
    if (history_.size() > kHistoryLimit) history_.erase(history_.begin());
    updateOthersGain();
    return true;
}

void AudioSession::updateOthersGain() {
    // Ducking wins over both other cases: while active with duck_ on, other audio goes on at 0.3
    // whatever mixWithOthers_ says; with both off it is interrupted and its gain stays 1.
    othersGain_.set(active_ && duck_ ? kDuckedGain : 1.0f);
    othersInterrupted_.set(active_ && !duck_ && !mixWithOthers_);
}

void AudioSession::beginInterruption() {
    if (delegate_) delegate_->beginInterruption();
}

void AudioSession::endInterruption(unsigned flags) {
    if (delegate_) delegate_->endInterruptionWithFlags(flags);
}

void AudioSession::resetForTesting() {
    category_ = Category::SoloAmbient;
    mixWithOthers_ = duck_ = defaultToSpeaker_ = active_ = false;
    preferredRate_ = kHardwareSampleRate;
    history_.clear();
    othersGain_.set(1.0f);
    othersInterrupted_.set(false);
    route_.set({});
    outputVolume_.set(1.0f);
    otherAudioIsPlaying_.set(false);
    delegate_ = nullptr;
}

}  // namespace platform
