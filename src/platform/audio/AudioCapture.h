#pragma once
// The microphone, in the shape the headset-jack heart-rate receiver needs it: 16-bit signed mono
// samples in blocks of one second, each handed to the handler on the capture's own thread (never
// the main thread), one block at a time, with the time of its delivery on the main loop's clock.
// A handler must not wait for the main thread (the file capture's timer waits for the handler).
//
//   auto capture = AudioCapture::make();            // null when this machine has no capture
//   if (capture && capture->start(44100, [](const AudioCapture::Block& b) { decode(b); })) ...
//   capture->stop();                                 // waits for a block being handled; no more after it
//
// Backends: a PulseAudio source (on the wall clock, where a server answers; it also keeps the
// audio session's route current), and a sound file heard one second per second of the main
// loop's clock (tests, and replays with a recorded receiver signal). start and stop are called on
// the main thread; a block holds ceil(rate) samples at the rate the capture actually runs at,
// which may differ from the one asked for.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class AudioCapture {
public:
    struct Block {
        const std::int16_t* samples = nullptr;
        std::size_t count = 0;
        double sampleRate = 0;       // samples per second of this block
        std::int64_t deliveredMs = 0;  // milliseconds since 1970, when handed over
    };
    using Handler = std::function<void(const Block&)>;
    using Factory = std::function<std::unique_ptr<AudioCapture>()>;

    static constexpr int kBuffers = 3;              // in circulation: two fill while one is handled
    static constexpr double kBlockSeconds = 1.0;

    virtual ~AudioCapture() = default;
    // Asks for `sampleRate`; true once samples flow. False with the reason in error(): then
    // nothing runs.
    virtual bool start(double sampleRate, Handler handler) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The rate blocks come at (0 before a start).
    virtual double sampleRate() const = 0;
    virtual std::string error() const = 0;

    // A new capture from the installed factory; without one, PulseAudio's on the wall clock, and
    // none on the virtual clock (whose time no microphone keeps).
    static std::unique_ptr<AudioCapture> make();
    // Replaces the factory (a replay's recorded signal, tests); null: the machine's again.
    static void setFactory(Factory factory);
};

}  // namespace platform
