/*
 * Plays each sound source as its own stream over one PulseAudio connection. start builds a Stream
 * and connects it; from then on PulseAudio's thread calls writeCallback when the server wants
 * more, which pulls frames from the source, scales them and passes them on. The other methods take
 * the loop's lock before touching streams_, which also keeps callbacks out meanwhile. stop ends a
 * stream at once or lets it drain and free itself.
 */
#include "platform/audio/PulseAudioOutput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/audio/AudioSession.h"

namespace platform {

// PulseAudio holds this object's address as callback userdata, so it must not move or die before
// the callbacks are cleared. That is why the map stores pointers to it rather than the object.
struct PulseAudioOutput::Stream {
    pa_stream* stream = nullptr;
    std::unique_ptr<AudioSource> source;
    std::atomic<float> gain{1};
    std::vector<std::int16_t> scratch;
};

std::shared_ptr<PulseAudioOutput> PulseAudioOutput::connect(std::string* error) {
    auto server = PulseAudioContext::connect("fennowlark", error);
    if (!server) return nullptr;
    std::shared_ptr<PulseAudioOutput> out(new PulseAudioOutput);
    out->server_ = std::move(server);
    return out;
}

PulseAudioOutput::~PulseAudioOutput() {
    // The lock ends with this body, before server_ is destroyed, whose destructor locks and then
    // stops the same loop.
    PulseAudioLock lock(server_->loop());
    for (auto& [id, s] : streams_) release(s.get());
    streams_.clear();
}

void PulseAudioOutput::writeCallback(pa_stream* s, std::size_t bytes, void* userdata) {
    auto* stream = static_cast<Stream*>(userdata);
    if (!stream->source) return;
    const AudioFormat f = stream->source->format();
    const std::size_t frameBytes = sizeof(std::int16_t) * std::size_t(f.channels);
    // Only whole frames are filled: a request for 4096 bytes of stereo is 4096 / 4 = 1024 frames.
    const std::int64_t wanted = std::int64_t(bytes / frameBytes);
    if (wanted <= 0) return;
    stream->scratch.resize(std::size_t(wanted) * std::size_t(f.channels));
    const std::int64_t n = stream->source->read(stream->scratch.data(), wanted);
    if (n <= 0) return;  // played out: the stream drains or is stopped from the main thread
    // With the gain held to 0..1 a scaled sample cannot leave the 16-bit range; at exactly 1 the
    // samples go out untouched.
    const float g = std::clamp(stream->gain.load(), 0.0f, 1.0f);
    if (g != 1.0f)
        for (std::size_t i = 0; i < std::size_t(n) * std::size_t(f.channels); ++i)
            stream->scratch[i] = std::int16_t(std::lround(stream->scratch[i] * g));
    // Without a free callback PulseAudio copies the data, so scratch can be reused by the next
    // request.
    pa_stream_write(s, stream->scratch.data(), std::size_t(n) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
}

// An id comes back even when nothing could be started. Such an id is not in streams_, so setGain
// and stop do nothing with it.
AudioOutput::StreamId PulseAudioOutput::start(std::unique_ptr<AudioSource> source, const std::string& name, float gain) {
    const StreamId id = nextId_++;
    if (!source) return id;
    const AudioFormat f = source->format();
    pa_sample_spec spec{PA_SAMPLE_S16NE, std::uint32_t(f.sampleRate), std::uint8_t(f.channels)};
    if (!pa_sample_spec_valid(&spec)) return id;

    auto stream = std::make_unique<Stream>();
    stream->source = std::move(source);
    stream->gain = gain;
    PulseAudioLock lock(server_->loop());
    stream->stream = pa_stream_new(server_->context(), name.empty() ? "sound" : name.c_str(), &spec, nullptr);
    if (!stream->stream) return id;
    // The raw pointer stays valid when the unique_ptr moves into streams_, as the Stream itself
    // does not move.
    pa_stream_set_write_callback(stream->stream, &PulseAudioOutput::writeCallback, stream.get());
    // A server that corks us (a call, another program taking over) interrupts our audio session.
    pa_stream_set_event_callback(
        stream->stream,
        [](pa_stream*, const char* event, pa_proplist*, void*) {
            // Events arrive on PulseAudio's thread, so the session is told through the main loop.
            if (std::strcmp(event, PA_STREAM_EVENT_REQUEST_CORK) == 0)
                MainLoop::main().post([] { AudioSession::shared().beginInterruption(); });
            else if (std::strcmp(event, PA_STREAM_EVENT_REQUEST_UNCORK) == 0)
                MainLoop::main().post([] { AudioSession::shared().endInterruption(0); });
        },
        nullptr);
    if (pa_stream_connect_playback(stream->stream, nullptr, nullptr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
        release(stream.get());
        return id;
    }
    streams_.emplace(id, std::move(stream));
    return id;
}

// The new gain applies from the next writeCallback; samples already handed to the server keep the
// old one.
void PulseAudioOutput::setGain(StreamId id, float gain, std::int64_t) {
    PulseAudioLock lock(server_->loop());
    auto it = streams_.find(id);
    if (it != streams_.end()) it->second->gain = gain;
}

void PulseAudioOutput::stop(StreamId id, std::int64_t, bool toEnd) {
    PulseAudioLock lock(server_->loop());
    auto it = streams_.find(id);
    if (it == streams_.end()) return;
    // Out of the map first, so a second stop or a setGain finds nothing. From here the drain
    // callback or the end of this method must delete the Stream.
    Stream* s = it->second.release();
    streams_.erase(it);
    if (toEnd && s->stream && pa_stream_get_state(s->stream) == PA_STREAM_READY) {
        // Let what is buffered finish, then let go.
        pa_operation* op = pa_stream_drain(
            s->stream,
            [](pa_stream*, int, void* userdata) {
                // Runs on the loop's thread with the lock already held, so it takes none. It frees
                // the Stream whether or not the drain succeeded.
                auto* stream = static_cast<Stream*>(userdata);
                pa_stream_set_write_callback(stream->stream, nullptr, nullptr);
                pa_stream_set_event_callback(stream->stream, nullptr, nullptr);
                pa_stream_disconnect(stream->stream);
                pa_stream_unref(stream->stream);
                delete stream;
            },
            s);
        if (op) {
            // Dropping our reference does not cancel the drain. The callback now owns `s`, so the
            // code below must not be reached.
            pa_operation_unref(op);
            return;
        }
    }
    release(s);
    delete s;
}

// Expects the loop's lock to be held. The callbacks go first so that none can fire with a Stream
// about to be deleted; deleting it is left to the caller.
void PulseAudioOutput::release(Stream* s) {
    if (!s->stream) return;
    pa_stream_set_write_callback(s->stream, nullptr, nullptr);
    pa_stream_set_event_callback(s->stream, nullptr, nullptr);
    pa_stream_disconnect(s->stream);
    pa_stream_unref(s->stream);
    s->stream = nullptr;
}

}  // namespace platform
