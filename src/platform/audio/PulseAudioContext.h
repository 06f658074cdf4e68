#pragma once
// A connection to the user's PulseAudio server (never starting one) with a threaded loop of its
// own, shared by the sound output and the microphone capture. PulseAudio calls back on that
// loop's thread with the loop's lock held; everyone else takes the lock (PulseAudioLock).
#include <functional>
#include <memory>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;

namespace platform {

class PulseAudioContext {
public:
    // Connected, or null with the reason when no server answers within kConnectSeconds.
    static std::unique_ptr<PulseAudioContext> connect(const char* clientName, std::string* error = nullptr);
    // Disconnects and stops the loop; no callback runs after it.
    ~PulseAudioContext();
    PulseAudioContext(const PulseAudioContext&) = delete;
    PulseAudioContext& operator=(const PulseAudioContext&) = delete;

    static constexpr double kConnectSeconds = 3.0;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    // With the lock held: waits on the loop until `done` holds, `failed` holds or `seconds`
    // passed; callbacks that change what the predicates read must signal the loop. True when done.
    bool waitUntil(const std::function<bool()>& done, const std::function<bool()>& failed, double seconds);
    // Wakes a waitUntil (from a callback).
    void signal();

private:
    PulseAudioContext() = default;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

// Holds a PulseAudio loop's lock for a scope (callbacks already hold it).
class PulseAudioLock {
public:
    explicit PulseAudioLock(pa_threaded_mainloop* loop);
    ~PulseAudioLock();
    PulseAudioLock(const PulseAudioLock&) = delete;
    PulseAudioLock& operator=(const PulseAudioLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

}  // namespace platform
