/*
 * Records mono 16-bit sound from PulseAudio and delivers it to the handler in blocks of fixed
 * size. PulseAudio's thread copies incoming fragments into a fixed set of buffers, and a separate
 * thread runs the handler, so a slow handler does not hold up the recording. Buffer indices travel
 * from free_ to filling_ to ready_ and back to free_, with mutex_ guarding the two queues.
 * Alongside this, source and server events lead to a query whose answer sets the audio session's
 * route on the main loop.
 */
#include "platform/audio/PulseAudioCapture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>

#include "platform/MainLoop.h"
#include "platform/audio/AudioSession.h"

namespace platform {

namespace {

constexpr double kStreamReadySeconds = 3.0;
constexpr double kFragmentSeconds = 0.1;  // how often the server hands us what it recorded

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string PulseAudioCapture::routeForSource(const std::string& activePort, bool portUnplugged,
                                              const std::string& formFactor) {
    if (!activePort.empty()) {
        // The order of these tests matters: "analog-input-internal-mic" and
        // "analog-input-headset-mic" both contain "mic", so that test comes last. A port that
        // matches none of them falls through to the form factor.
        if (portUnplugged || contains(activePort, "internal")) return "MicrophoneBuiltIn";
        if (contains(activePort, "headset") || contains(activePort, "headphone")) return "HeadsetInOut";
        if (contains(activePort, "mic")) return "MicrophoneWired";
    }
    if (formFactor == "headset" || formFactor == "headphone") return "HeadsetInOut";
    if (formFactor == "internal") return "MicrophoneBuiltIn";
    return {};
}

PulseAudioCapture::~PulseAudioCapture() { stop(); }

bool PulseAudioCapture::start(double sampleRate, Handler handler) {
    if (running_) return true;
    error_.clear();
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(sampleRate >= 1 && sampleRate <= 384000)) {
        error_ = "sample rate " + std::to_string(sampleRate) + " Hz";
        return false;
    }
    server_ = PulseAudioContext::connect("fennowlark microphone", &error_);
    if (!server_) return false;

    rate_ = sampleRate;
    blockSamples_ = std::size_t(std::ceil(kBlockSeconds * rate_));
    buffers_.assign(kBuffers, std::vector<std::int16_t>(blockSamples_));
    ready_.clear();
    free_.clear();
    // Buffer 0 is already taken as the one being filled, so the free list starts at 1.
    for (int i = 1; i < kBuffers; ++i) free_.push_back(i);
    filling_ = 0;
    filled_ = 0;
    stopping_ = false;
    handler_ = std::move(handler);

    bool ready = false;
    {
        PulseAudioLock lock(server_->loop());
        const pa_sample_spec spec{PA_SAMPLE_S16NE, std::uint32_t(std::lround(rate_)), 1};
        stream_ = pa_stream_new(server_->context(), "heart-rate receiver", &spec, nullptr);
        if (!stream_) {
            error_ = pa_strerror(pa_context_errno(server_->context()));
        } else {
            // Runs on PulseAudio's thread and just wakes waitUntil below, which looks at the
            // stream's state itself.
            pa_stream_set_state_callback(
                stream_, [](pa_stream*, void* self) { static_cast<PulseAudioCapture*>(self)->server_->signal(); }, this);
            pa_stream_set_read_callback(stream_, &PulseAudioCapture::readCallback, this);
            pa_buffer_attr attr{};
            attr.maxlength = std::uint32_t(-1);
            // The size is in bytes: at 48000 Hz, 4800 samples of 2 bytes make 9600. The maxlength
            // of all ones above asks for the server's largest buffer.
            attr.fragsize = std::uint32_t(std::lround(rate_ * kFragmentSeconds)) * sizeof(std::int16_t);
            if (pa_stream_connect_record(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
                error_ = pa_strerror(pa_context_errno(server_->context()));
            } else {
                pa_stream* s = stream_;
                ready = server_->waitUntil([s] { return pa_stream_get_state(s) == PA_STREAM_READY; },
                                           [s] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(s)); }, kStreamReadySeconds);
                if (!ready) error_ = "the recording stream did not start";
            }
        }
        if (ready) {
            // Blocks report the rate the stream really has. It is stored before the delivery
            // thread starts, so that thread can read it without a lock.
            rate_ = pa_stream_get_sample_spec(stream_)->rate;
            watchRoute();
        }
    }
    if (!ready) {
        release();
        return false;
    }
    // Started only once the stream is ready, so a failed start has no thread to end. Blocks
    // completed earlier wait in ready_, which the thread checks before it sleeps.
    deliverer_ = std::thread([this] { deliverLoop(); });
    running_ = true;
    return true;
}

void PulseAudioCapture::stop() {
    running_ = false;
    release();
}

// Also cleans up after a failed start and may be called repeatedly. The callbacks go first, under
// the loop's lock, because they hold a pointer to this object; once PulseAudio's thread is gone
// nothing fills the buffers, and the delivery thread can be ended. The join waits for a running
// handler, so the handler must not call stop itself.
void PulseAudioCapture::release() {
    if (server_) {
        {
            PulseAudioLock lock(server_->loop());
            if (stream_) {
                pa_stream_set_read_callback(stream_, nullptr, nullptr);
                pa_stream_set_state_callback(stream_, nullptr, nullptr);
                pa_stream_disconnect(stream_);
                pa_stream_unref(stream_);
                stream_ = nullptr;
            }
            pa_context_set_subscribe_callback(server_->context(), nullptr, nullptr);
        }
        server_.reset();  // PulseAudio's thread is gone after this
    }
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex, so the delivery thread cannot miss the wake-up between testing
        // the flag and going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    if (deliverer_.joinable()) deliverer_.join();
}

void PulseAudioCapture::readCallback(pa_stream* s, std::size_t, void* self) {
    auto* capture = static_cast<PulseAudioCapture*>(self);
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // No bytes means nothing is queued, and then there is nothing to drop. Null data with a
        // byte count is a hole, handled below.
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        const std::size_t count = bytes / sizeof(std::int16_t);
        if (data) {
            capture->append(static_cast<const std::int16_t*>(data), count);
        } else {
            // A hole in the recording: it was silent for us.
            static const std::vector<std::int16_t> silence(4096);
            // Silence of the same length keeps later samples at their right time: a hole of 10000
            // samples is added as 4096, 4096 and 1808.
            for (std::size_t done = 0; done < count;) {
                const std::size_t n = std::min(count - done, silence.size());
                capture->append(silence.data(), n);
                done += n;
            }
        }
        // Peek returns the same fragment until it is dropped, and its memory is valid only until
        // then; append has copied it by now.
        pa_stream_drop(s);
    }
}

// On PulseAudio's thread.
void PulseAudioCapture::append(const std::int16_t* samples, std::size_t count) {
    while (count > 0) {
        if (filling_ < 0) {
            std::lock_guard lock(mutex_);
            // The handler is behind and holds up every buffer. The rest of the fragment is counted
            // and discarded, since waiting here would stall PulseAudio's thread.
            if (free_.empty()) {
                dropped_ += count;
                return;
            }
            filling_ = free_.front();
            free_.pop_front();
            filled_ = 0;
        }
        auto& buffer = buffers_[std::size_t(filling_)];
        // A fragment may span blocks: with 48000 samples per block, 46000 filled and 4800
        // arriving, 2000 complete this block and 2800 start the next.
        const std::size_t n = std::min(count, blockSamples_ - filled_);
        std::copy_n(samples, n, buffer.begin() + std::ptrdiff_t(filled_));
        filled_ += n;
        samples += n;
        count -= n;
        if (filled_ == blockSamples_) {
            {
                std::lock_guard lock(mutex_);
                ready_.push_back(filling_);
            }
            // The buffer now belongs to the delivery thread; the next samples must take a new one
            // from free_.
            filling_ = -1;
            wake_.notify_one();
        }
    }
}

void PulseAudioCapture::deliverLoop() {
    for (;;) {
        int index;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
            if (stopping_) return;
            index = ready_.front();
            ready_.pop_front();
        }
        const auto& buffer = buffers_[std::size_t(index)];
        // Runs without the lock, so recording goes on meanwhile. The index is in neither queue,
        // which keeps append from overwriting the buffer; it is reused after the handler returns.
        // The time is that of delivery, not of the first sample.
        handler_(Block{buffer.data(), buffer.size(), rate_, MainLoop::main().nowMs()});
        std::lock_guard lock(mutex_);
        free_.push_back(index);
    }
}

// With the loop's lock held.
void PulseAudioCapture::watchRoute() {
    pa_context* ctx = server_->context();
    pa_context_set_subscribe_callback(
        ctx,
        [](pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self) {
            const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
            if (facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SERVER)
                static_cast<PulseAudioCapture*>(self)->queryRoute();
        },
        this);
    if (pa_operation* op = pa_context_subscribe(
            ctx, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER), nullptr, nullptr))
        pa_operation_unref(op);
    // The subscription reports changes only, so the route at the start has to be asked for.
    queryRoute();
}

// With the loop's lock held: asks for the recorded source's ports; the answer sets the route.
void PulseAudioCapture::queryRoute() {
    if (!stream_) return;
    // The answer comes later on PulseAudio's thread. Its callback gets no pointer to this object,
    // and it posts the route because the session is set from the main loop.
    pa_operation* op = pa_context_get_source_info_by_index(
        server_->context(), pa_stream_get_device_index(stream_),
        [](pa_context*, const pa_source_info* info, int eol, void*) {
            // The reply ends with a call that carries no source, and an error is reported the same
            // way.
            if (eol || !info) return;
            std::string port;
            bool unplugged = false;
            if (info->active_port) {
                port = info->active_port->name ? info->active_port->name : "";
                unplugged = info->active_port->available == PA_PORT_AVAILABLE_NO;
            }
            const char* form = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_FORM_FACTOR);
            std::string route = routeForSource(port, unplugged, form ? form : "");
            MainLoop::main().post([route = std::move(route)] { AudioSession::shared().route().set(route); });
        },
        nullptr);
    if (op) pa_operation_unref(op);
}

}  // namespace platform
