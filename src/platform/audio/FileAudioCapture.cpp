/*
 * Feeds a recorded sound to a handler as if it were live input: a main-loop timer reads one block
 * per period and a second thread passes it on. start opens the source and sizes the buffers before
 * it starts the thread and the timer; stop ends the timer, then the thread, then the source. The
 * two sides take turns through pending_, guarded by mutex_ and both waiting on wake_, so block_ is
 * lent to the handler without a copy.
 */
#include "platform/audio/FileAudioCapture.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSession.h"

namespace platform {

FileAudioCapture::FileAudioCapture(SourceOpener open) : open_(std::move(open)) {}

FileAudioCapture::~FileAudioCapture() { stop(); }

AudioCapture::Factory FileAudioCapture::forFile(const std::string& path, std::string* error) {
    // Opened here just as a check and closed at once; each capture opens the file again for
    // itself.
    if (!openAudioFile(path, error)) return nullptr;
    return [path] {
        return std::make_unique<FileAudioCapture>([path](std::string* why) { return openAudioFile(path, why); });
    };
}

AudioCapture::Factory FileAudioCapture::forPcm(std::shared_ptr<const PcmBuffer> pcm) {
    return [pcm] { return std::make_unique<FileAudioCapture>([pcm](std::string*) { return makePcmSource(pcm); }); };
}

bool FileAudioCapture::start(double, Handler handler) {
    if (running_) return true;
    error_.clear();
    source_ = open_ ? open_(&error_) : nullptr;
    if (!source_) {
        if (error_.empty()) error_ = "no recording to hear";
        return false;
    }
    const AudioFormat format = source_->format();
    rate_ = format.sampleRate;
    const auto samples = std::size_t(std::ceil(kBlockSeconds * rate_));
    frames_.assign(samples * std::size_t(format.channels), 0);
    block_.assign(samples, 0);
    handler_ = std::move(handler);
    {
        std::lock_guard lock(mutex_);
        // An earlier stop left this true, and the new thread would return at once on it.
        stopping_ = false;
        pending_.reset();
    }
    handlerThread_ = std::thread([this] { handleLoop(); });
    timer_ = MainLoop::main().callEvery(kBlockSeconds, [this] { tick(); });
    running_ = true;
    AudioSession::shared().route().set("HeadsetInOut");
    return true;
}

void FileAudioCapture::stop() {
    if (!running_) return;
    running_ = false;
    MainLoop::main().cancel(timer_);
    timer_ = 0;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (handlerThread_.joinable()) handlerThread_.join();
    source_.reset();
}

void FileAudioCapture::tick() {
    const int channels = source_->format().channels;
    const auto wanted = std::int64_t(block_.size());
    const std::int64_t got = std::max<std::int64_t>(0, source_->read(frames_.data(), wanted));
    // Frames beyond what was read become silence. With two channels, frame 3 comes from
    // frames_[6].
    for (std::int64_t i = 0; i < wanted; ++i)
        block_[std::size_t(i)] = i < got ? frames_[std::size_t(i * channels)] : std::int16_t(0);
    std::unique_lock lock(mutex_);
    pending_ = Block{block_.data(), block_.size(), rate_, MainLoop::main().nowMs()};
    wake_.notify_all();
    // The handler reads block_ itself, which the next tick overwrites, so this waits until
    // pending_ is cleared.
    wake_.wait(lock, [this] { return !pending_ || stopping_; });
}

void FileAudioCapture::handleLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        if (stopping_) return;
        const Block block = *pending_;
        // Unlocked while the handler runs, but pending_ stays set: clearing it earlier would let
        // tick return too soon.
        lock.unlock();
        handler_(block);
        lock.lock();
        pending_.reset();
        wake_.notify_all();
    }
}

}  // namespace platform
