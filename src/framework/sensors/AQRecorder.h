#pragma once
// Records the microphone for the headset-jack heart-rate receiver: asks the audio session for
// the wanted rate (and to mix with other audio), starts a platform capture of one-second mono
// 16-bit buffers, and hands every buffer with its delivery time (milliseconds since 1970) and
// the rate it was really recorded at to its handler, on the capture's own thread. It writes
// nothing to disk and keeps no samples once the handler returns.
//
// StartRecord and StopRecord run on the main thread. A failing start is written to the standard
// error stream ("Error: <what> (<why>)") and leaves the recorder stopped: running means that
// samples flow.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/audio/AudioCapture.h"

class AQRecorder {
public:
    using BufferHandler = std::function<void(const std::int16_t* samples, std::uint32_t count,
                                             std::uint64_t timestampMs, double sampleRate)>;

    explicit AQRecorder(BufferHandler handler);
    ~AQRecorder();
    AQRecorder(const AQRecorder&) = delete;
    AQRecorder& operator=(const AQRecorder&) = delete;

    // Does nothing while running (the new rate is not taken).
    void StartRecord(double sampleRate);
    // Stops at once; a buffer being handled is finished first, none follows it.
    void StopRecord();
    bool isRunning() const { return running_; }
    // The rate asked for at the last start, and the one the capture runs at.
    double requestedSampleRate() const { return requestedRate_; }
    double sampleRate() const { return capture_ ? capture_->sampleRate() : 0; }

private:
    // The session's rate once asked for the wanted one (the capture may still differ).
    double SetupAudioFormat();
    void MyInputBufferHandler(const platform::AudioCapture::Block& block);

    BufferHandler handler_;
    std::unique_ptr<platform::AudioCapture> capture_;  // a new one at every start
    double requestedRate_ = 0;
    bool running_ = false;
};
