/*
 * Plays one sound by pairing an output stream with a timer on the main loop. The factories record
 * how to open the source and how long it lasts; play() hands a source to the output and arms the
 * timer, which leads to playedToEnd() unless pause(), a seek or destruction ends the stream first.
 * The position is stored while paused and worked out from the clock while playing, so the last
 * frame count must be taken before playing_ is cleared.
 */
#include "platform/audio/AudioPlayer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace platform {

std::shared_ptr<AudioPlayer> AudioPlayer::withFile(const std::string& path, std::string* error) {
    auto source = openAudioFile(path, error);
    if (!source) return nullptr;
    std::shared_ptr<AudioPlayer> p(new AudioPlayer);
    p->open_ = [path] { return openAudioFile(path); };
    p->path_ = path;
    p->name_ = std::filesystem::path(path).stem().string();
    p->format_ = source->format();
    p->duration_ = source->duration();
    // The source opened to check the file serves the first play(); later ones go through open_.
    p->spare_ = std::move(source);
    return p;
}

std::shared_ptr<AudioPlayer> AudioPlayer::withMeasuredFile(const std::string& path, const AudioFileLength& length) {
    return withMeasuredFile(path, length, std::filesystem::path(path).stem().string());
}

std::shared_ptr<AudioPlayer> AudioPlayer::withMeasuredFile(const std::string& path, const AudioFileLength& length,
                                                           std::string name) {
    if (!length.format.valid() || length.frames < 0) return nullptr;
    std::shared_ptr<AudioPlayer> p(new AudioPlayer);
    p->open_ = [path, length] { return openMeasuredAudioFile(path, length); };
    p->path_ = path;
    p->name_ = std::move(name);
    p->format_ = length.format;
    p->duration_ = double(length.frames) / length.format.sampleRate;
    return p;
}

std::shared_ptr<AudioPlayer> AudioPlayer::withPcm(std::shared_ptr<const PcmBuffer> pcm, std::string name) {
    if (!pcm || !pcm->format.valid()) return nullptr;
    std::shared_ptr<AudioPlayer> p(new AudioPlayer);
    // The lambda shares ownership of the buffer, and each source made from it keeps its own
    // position.
    p->open_ = [pcm] { return makePcmSource(pcm); };
    p->name_ = std::move(name);
    p->format_ = pcm->format;
    p->duration_ = pcm->duration();
    return p;
}

AudioPlayer::~AudioPlayer() {
    if (playing_) endStream(false);
    MainLoop::main().cancelAll(this);
}

std::unique_ptr<AudioSource> AudioPlayer::takeSource() {
    if (spare_) return std::move(spare_);
    return open_ ? open_() : nullptr;
}

double AudioPlayer::currentTime() const {
    if (!playing_) return position_;
    // Started at 2.0 s when the clock read 10000 ms, this gives 3.5 s at 11500 ms.
    const double t = startPosition_ + double(MainLoop::main().nowMs() - startedAtMs_) / 1000.0;
    return std::clamp(t, 0.0, duration_);
}

std::int64_t AudioPlayer::framesSinceStart() const {
    return std::llround((currentTime() - startPosition_) * format_.sampleRate);
}

bool AudioPlayer::play() {
    if (playing_) return true;
    if (position_ >= duration_) position_ = 0;
    auto source = takeSource();
    if (!source) return false;
    source->seek(std::llround(position_ * format_.sampleRate));
    // Held until the stream ends, so that setOutput() or setShared() meanwhile cannot send the
    // stop to an output that does not know this id.
    streamOutput_ = output_ ? output_ : AudioOutput::shared();
    if (!streamOutput_) return false;
    stream_ = streamOutput_->start(std::move(source), name_, gain());
    playing_ = true;
    startPosition_ = position_;
    startedAtMs_ = MainLoop::main().nowMs();
    // A strong reference in the timer would keep a dropped player sounding to its end.
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    endTimer_ = MainLoop::main().callAfter(duration_ - position_, this, [weak] {
        if (auto self = weak.lock()) self->playedToEnd();
    });
    return true;
}

void AudioPlayer::endStream(bool toEnd) {
    // Needs playing_ still true: otherwise currentTime() returns position_, which still equals
    // startPosition_, and the count would be 0.
    if (streamOutput_) streamOutput_->stop(stream_, framesSinceStart(), toEnd);
    streamOutput_.reset();
    stream_ = 0;
    if (endTimer_) MainLoop::main().cancel(endTimer_);
    endTimer_ = 0;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    const double now = currentTime();
    endStream(false);
    playing_ = false;
    position_ = now;
}

void AudioPlayer::stop() {
    pause();
    position_ = 0;
}

void AudioPlayer::setCurrentTime(double seconds) {
    if (!std::isfinite(seconds)) return;
    seconds = std::clamp(seconds, 0.0, duration_);
    if (!playing_) {
        position_ = seconds;
        return;
    }
    // An output has no seek, so the running stream is cut and a new one starts at the new place.
    pause();
    position_ = seconds;
    play();
}

void AudioPlayer::setVolume(float volume) {
    if (!std::isfinite(volume)) return;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (playing_ && streamOutput_) streamOutput_->setGain(stream_, gain(), framesSinceStart());
}

void AudioPlayer::setMixGain(float gain) {
    if (!std::isfinite(gain)) return;
    mixGain_ = std::clamp(gain, 0.0f, 1.0f);
    if (playing_ && streamOutput_) streamOutput_->setGain(stream_, this->gain(), framesSinceStart());
}

void AudioPlayer::playedToEnd() {
    endTimer_ = 0;
    if (!playing_) return;
    // Counted from the duration, not from the clock in whole milliseconds: a 5 s sound started at
    // 2 s and 44100 Hz gives 132300 frames.
    if (streamOutput_) streamOutput_->stop(stream_, std::llround((duration_ - startPosition_) * format_.sampleRate), true);
    streamOutput_.reset();
    stream_ = 0;
    playing_ = false;
    position_ = atEnd_ == AtEnd::Rewind ? 0 : duration_;
    // The handler may drop the last reference to this player.
    auto keep = shared_from_this();
    // Called last, with the state settled, so the handler may call play() again.
    if (finished_) finished_(true);
}

}  // namespace platform
