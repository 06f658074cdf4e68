#pragma once
// Sound through a PulseAudio server: one playback stream per stretch, fed from its source on
// PulseAudio's own thread, its samples scaled by the stream's gain. A server's request to
// cork our streams (a call coming in) reaches the audio session as an interruption.
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/PulseAudioContext.h"

struct pa_stream;

namespace platform {

class PulseAudioOutput : public AudioOutput, public std::enable_shared_from_this<PulseAudioOutput> {
public:
    // Connects to the user's server (never starting one); null, with the reason, when none
    // answers within a few seconds.
    static std::shared_ptr<PulseAudioOutput> connect(std::string* error = nullptr);
    ~PulseAudioOutput() override;

    std::string kind() const override { return "pulse"; }
    StreamId start(std::unique_ptr<AudioSource> source, const std::string& name, float gain) override;
    void setGain(StreamId id, float gain, std::int64_t framesPlayed) override;
    void stop(StreamId id, std::int64_t framesPlayed, bool toEnd) override;

    struct Stream;

private:
    PulseAudioOutput() = default;
    static void writeCallback(pa_stream* s, std::size_t bytes, void* userdata);
    void release(Stream* stream);

    std::unique_ptr<PulseAudioContext> server_;
    std::map<StreamId, std::unique_ptr<Stream>> streams_;  // guarded by the PulseAudio loop's lock
    StreamId nextId_ = 1;
};

}  // namespace platform
