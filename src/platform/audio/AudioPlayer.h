#pragma once
// Plays one sound (a file or a buffer in memory) through the audio output: play, pause, stop,
// position, volume, and a callback when it has played to its end. Time is the main loop's,
// so on the virtual clock a ten-minute track ends ten virtual minutes after it started.
//
//   auto beep = platform::AudioPlayer::withFile(path, &error);
//   beep->setFinishedHandler([](bool ok) { ... });   // on the main thread
//   beep->setVolume(0.8f);
//   beep->play();
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/MainLoop.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"

namespace platform {

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // What the player does when the sound has played out: go back to its start (a sound
    // player), or stay paused at its end (a track player that the caller rewinds).
    enum class AtEnd { Rewind, Hold };
    using Finished = std::function<void(bool successfully)>;

    // Null, with the reason, when the file is missing or no sound we can decode.
    static std::shared_ptr<AudioPlayer> withFile(const std::string& path, std::string* error = nullptr);
    // A file measured before (measureAudioFile): it is opened only when an output reads it.
    static std::shared_ptr<AudioPlayer> withMeasuredFile(const std::string& path, const AudioFileLength& length);
    // The same with the player's name (the file's stem) already known: a cache of measured
    // files keeps it, instead of taking the path apart for every player.
    static std::shared_ptr<AudioPlayer> withMeasuredFile(const std::string& path, const AudioFileLength& length,
                                                         std::string name);
    static std::shared_ptr<AudioPlayer> withPcm(std::shared_ptr<const PcmBuffer> pcm, std::string name);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }  // empty for a buffer

    // From the current time; a player at its end starts again from 0.
    bool play();
    void pause();
    // Pauses and goes back to the start.
    void stop();
    bool isPlaying() const { return playing_; }
    // Seconds, 0 .. duration().
    double currentTime() const;
    void setCurrentTime(double seconds);
    double duration() const { return duration_; }

    // The player's own volume, 0..1.
    float volume() const { return volume_; }
    void setVolume(float volume);
    // What the audio session does to this player (ducking), 0..1, multiplied with the volume.
    float mixGain() const { return mixGain_; }
    void setMixGain(float gain);

    AtEnd atEnd() const { return atEnd_; }
    void setAtEnd(AtEnd a) { atEnd_ = a; }
    void setFinishedHandler(Finished handler) { finished_ = std::move(handler); }
    // Where it sounds; null (the default): AudioOutput::shared() at each start.
    void setOutput(std::shared_ptr<AudioOutput> output) { output_ = std::move(output); }

private:
    AudioPlayer() = default;
    std::unique_ptr<AudioSource> takeSource();
    std::int64_t framesSinceStart() const;
    void endStream(bool toEnd);
    void playedToEnd();
    float gain() const { return volume_ * mixGain_; }

    std::function<std::unique_ptr<AudioSource>()> open_;
    std::unique_ptr<AudioSource> spare_;
    std::string name_, path_;
    AudioFormat format_;
    double duration_ = 0;
    double position_ = 0;       // while paused
    double startPosition_ = 0;  // while playing: where it started
    std::int64_t startedAtMs_ = 0;
    bool playing_ = false;
    float volume_ = 1, mixGain_ = 1;
    AtEnd atEnd_ = AtEnd::Rewind;
    Finished finished_;
    std::shared_ptr<AudioOutput> output_, streamOutput_;
    AudioOutput::StreamId stream_ = 0;
    MainLoop::TimerId endTimer_ = 0;
};

}  // namespace platform
