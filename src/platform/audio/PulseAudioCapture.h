#pragma once
// The microphone through a PulseAudio server: a record stream from the default source (or
// PULSE_SOURCE), mono 16-bit at the rate asked for (the server resamples), gathered on
// PulseAudio's thread into three one-second buffers that a thread of the capture hands to the
// handler. When the handler falls behind and no buffer is free, the sound of that time is
// dropped rather than queued without end.
//
// While it runs it keeps the audio session's route current from the recorded source's active
// port (a headset or a microphone plugged into the jack, or the built-in microphone); the
// change reaches AudioSession::route() on the main loop.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioCapture.h"
#include "platform/audio/PulseAudioContext.h"

struct pa_stream;

namespace platform {

class PulseAudioCapture final : public AudioCapture {
public:
    PulseAudioCapture() = default;
    ~PulseAudioCapture() override;

    bool start(double sampleRate, Handler handler) override;
    void stop() override;
    bool isRunning() const override { return running_; }
    double sampleRate() const override { return rate_; }
    std::string error() const override { return error_; }

    // The phone's name for a source's route: "HeadsetInOut" for a headset's microphone, a
    // headphone-jack microphone or a source whose form factor is a headset; "MicrophoneWired"
    // for another external microphone port; "MicrophoneBuiltIn" for the internal one or an
    // unplugged jack; empty when the source says nothing of itself.
    static std::string routeForSource(const std::string& activePort, bool portUnplugged, const std::string& formFactor);

    // Sound dropped because every buffer was taken (tests).
    std::size_t droppedSamples() const { return dropped_; }

private:
    static void readCallback(pa_stream* s, std::size_t bytes, void* self);
    void append(const std::int16_t* samples, std::size_t count);
    void deliverLoop();
    void watchRoute();
    void queryRoute();
    void release();

    std::unique_ptr<PulseAudioContext> server_;
    pa_stream* stream_ = nullptr;
    Handler handler_;
    double rate_ = 0;
    std::size_t blockSamples_ = 0;
    bool running_ = false;
    std::string error_;

    // Buffers: `filling_` is written on PulseAudio's thread; full ones wait in `ready_` for the
    // delivering thread, which gives them back to `free_`.
    std::vector<std::vector<std::int16_t>> buffers_;
    int filling_ = -1;
    std::size_t filled_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<int> ready_, free_;
    bool stopping_ = false;
    std::thread deliverer_;
    std::atomic<std::size_t> dropped_{0};
};

}  // namespace platform
