#pragma once
// Where sound goes: PulseAudio when the program runs on the wall clock and a sound server
// answers, else a log in the data folder of every stretch that played (for tests and headless
// runs, whose virtual clock runs faster than any loudspeaker). FENNOWLARK_AUDIO_SINK=wav
// forces the file sink, which writes the sound of each stretch beside the log.
//
// Players (AudioPlayer) keep time on the main loop's clock and tell the output only where a
// stretch starts and ends; the output sounds or records it. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioSource.h"

namespace platform {

class AudioOutput {
public:
    using StreamId = std::uint64_t;

    virtual ~AudioOutput() = default;
    // "pulse" or "wav".
    virtual std::string kind() const = 0;
    // Whether the output reads the sound it is given; one that only logs what played does not,
    // so a player may skip decoding for it.
    virtual bool readsSound() const { return true; }
    // Starts sounding `source` from its current position, under `name`, at `gain` (0..1).
    virtual StreamId start(std::unique_ptr<AudioSource> source, const std::string& name, float gain) = 0;
    // The gain from now on; `framesPlayed` frames of the stream have sounded so far.
    virtual void setGain(StreamId id, float gain, std::int64_t framesPlayed) = 0;
    // Ends the stream after `framesPlayed` frames; `toEnd`: it played out (let the last
    // buffered sound finish) rather than being cut.
    virtual void stop(StreamId id, std::int64_t framesPlayed, bool toEnd) = 0;

    // The program's output, chosen on first use (see above).
    static std::shared_ptr<AudioOutput> shared();
    // Replaces it (tests, the program's own choice); null: choose again on next use.
    static void setShared(std::shared_ptr<AudioOutput> output);
};

}  // namespace platform
