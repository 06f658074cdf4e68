/*
 * Runs one microphone capture at a time and passes its blocks straight to the handler. The shared
 * audio session is set up before each start, because the rate it then reports is the one the
 * capture is started with.
 */
#include "framework/sensors/AQRecorder.h"

#include <cstdio>
#include <string>

#include "platform/audio/AudioSession.h"

namespace {
void reportFailure(const char* what, const std::string& why) {
    std::fprintf(stderr, "Error: %s (%s)\n", what, why.empty() ? "unknown" : why.c_str());
}
}  // namespace

AQRecorder::AQRecorder(BufferHandler handler) : handler_(std::move(handler)) {}

// The capture's callback holds a bare pointer to this recorder, so the capture is stopped before
// the members go.
AQRecorder::~AQRecorder() { StopRecord(); }

double AQRecorder::SetupAudioFormat() {
    auto& session = platform::AudioSession::shared();
    session.setMixWithOthers(true);
    // The wanted rate is only a preference: if 44100 is asked for and the session reports 48000,
    // the capture starts with 48000.
    session.setPreferredHardwareSampleRate(requestedRate_);
    return session.currentHardwareSampleRate();
}

void AQRecorder::StartRecord(double sampleRate) {
    if (running_) return;
    requestedRate_ = sampleRate;
    const double rate = SetupAudioFormat();
    capture_ = platform::AudioCapture::make();
    if (!capture_) {
        reportFailure("no audio input", "this machine records nothing here");
        return;
    }
    if (!capture_->start(rate, [this](const platform::AudioCapture::Block& b) { MyInputBufferHandler(b); })) {
        reportFailure("the audio input did not start", capture_->error());
        capture_.reset();
        return;
    }
    running_ = true;
}

void AQRecorder::StopRecord() {
    if (!running_) return;
    running_ = false;
    if (capture_) capture_->stop();
}

void AQRecorder::MyInputBufferHandler(const platform::AudioCapture::Block& block) {
    handler_(block.samples, static_cast<std::uint32_t>(block.count), static_cast<std::uint64_t>(block.deliveredMs),
             block.sampleRate);
}
