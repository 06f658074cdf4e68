#pragma once
// A microphone that hears a recording: one second of the sound per second of the main loop's
// clock, from start on, and silence once the recording has ended (as a microphone hears when the
// receiver falls quiet). It stands for a receiver plugged into the headset jack: starting it
// sets the audio session's route to "HeadsetInOut".
//
// Each second a main-loop timer reads the next second of the file (its first channel, at the
// file's own rate) and hands it to the capture's thread, waiting until the handler is done: the
// handler runs off the main thread as with a real microphone, while on the virtual clock what it
// posts to the main loop runs at the instant the second was heard, the same in every run.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/audio/AudioCapture.h"
#include "platform/audio/AudioSource.h"

namespace platform {

class FileAudioCapture final : public AudioCapture {
public:
    using SourceOpener = std::function<std::unique_ptr<AudioSource>(std::string* error)>;

    explicit FileAudioCapture(SourceOpener open);
    ~FileAudioCapture() override;

    // Factories for AudioCapture::setFactory. forFile checks the file first: null, with the
    // reason, when it is not sound we can read.
    static Factory forFile(const std::string& path, std::string* error = nullptr);
    static Factory forPcm(std::shared_ptr<const PcmBuffer> pcm);

    // The rate asked for is not used: blocks come at the recording's own rate.
    bool start(double sampleRate, Handler handler) override;
    void stop() override;
    bool isRunning() const override { return running_; }
    double sampleRate() const override { return rate_; }
    std::string error() const override { return error_; }

private:
    void tick();
    void handleLoop();

    SourceOpener open_;
    std::unique_ptr<AudioSource> source_;
    Handler handler_;
    double rate_ = 0;
    bool running_ = false;
    std::string error_;
    MainLoop::TimerId timer_ = 0;

    std::vector<std::int16_t> frames_;  // read from the file, all channels
    std::vector<std::int16_t> block_;   // the first channel
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Block> pending_;
    bool stopping_ = false;
    std::thread handlerThread_;
};

}  // namespace platform
