/*
 * Connects to a PulseAudio server through a threaded main loop and offers a timed wait on that
 * loop. connect starts the loop's thread, then sleeps in waitUntil, under the lock, until the
 * context is ready, has failed or the time is up. Callbacks end such a sleep through signal, so
 * the state callback is set before the connection is begun.
 */
#include "platform/audio/PulseAudioContext.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

namespace platform {

PulseAudioLock::PulseAudioLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
PulseAudioLock::~PulseAudioLock() { pa_threaded_mainloop_unlock(loop_); }

std::unique_ptr<PulseAudioContext> PulseAudioContext::connect(const char* clientName, std::string* error) {
    std::unique_ptr<PulseAudioContext> c(new PulseAudioContext);
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_) {
        if (error) *error = "no PulseAudio main loop";
        return nullptr;
    }
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), clientName);
    if (!c->context_ || pa_threaded_mainloop_start(c->loop_) < 0) {
        if (error) *error = "PulseAudio could not start";
        return nullptr;
    }
    // Declared after `c`, so an early return unlocks before the destructor of `c` runs; that
    // destructor takes the lock itself and must stop the loop without it.
    PulseAudioLock lock(c->loop_);
    pa_context_set_state_callback(
        c->context_, [](pa_context*, void* self) { static_cast<PulseAudioContext*>(self)->signal(); }, c.get());
    bool ready = false;
    bool timedOut = false;
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_context* ctx = c->context_;
        ready = c->waitUntil([ctx] { return pa_context_get_state(ctx) == PA_CONTEXT_READY; },
                             [ctx] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx)); }, kConnectSeconds);
        // A context still in a good state after a failed wait means time ran out; otherwise the
        // context's own error gives the reason.
        timedOut = !ready && PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx));
    }
    pa_context_set_state_callback(c->context_, nullptr, nullptr);
    if (!ready) {
        if (error) *error = timedOut ? "no answer from a PulseAudio server" : pa_strerror(pa_context_errno(c->context_));
        return nullptr;
    }
    return c;
}

// The order matters: disconnecting needs the lock, stopping joins the loop's thread and so must
// not hold it, and the context goes before the loop whose API it uses. Half-built objects from
// connect pass through here too, hence the null checks.
PulseAudioContext::~PulseAudioContext() {
    if (loop_ && context_) {
        PulseAudioLock lock(loop_);
        pa_context_disconnect(context_);
    }
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (context_) pa_context_unref(context_);
    if (loop_) pa_threaded_mainloop_free(loop_);
}

void PulseAudioContext::signal() { pa_threaded_mainloop_signal(loop_, 0); }

bool PulseAudioContext::waitUntil(const std::function<bool()>& done, const std::function<bool()>& failed,
                                  double seconds) {
    struct Deadline {
        PulseAudioContext* self;
        bool passed = false;
    } deadline{this};
    // The timer points at `deadline` on this stack frame, so it is freed before returning. 3.0
    // seconds become 3,000,000 microseconds.
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + pa_usec_t(seconds * PA_USEC_PER_SEC),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* d) {
            auto* dl = static_cast<Deadline*>(d);
            dl->passed = true;
            dl->self->signal();
        },
        &deadline);
    bool ok = false;
    // The wait gives up the lock while asleep and may wake for unrelated signals, so the
    // predicates are read again each time. `done` is asked first: success at the last moment still
    // counts.
    for (;;) {
        if (done()) {
            ok = true;
            break;
        }
        if (failed() || deadline.passed) break;
        pa_threaded_mainloop_wait(loop_);
    }
    if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    return ok;
}

}  // namespace platform
