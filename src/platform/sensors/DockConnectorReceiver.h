#pragma once
// The dock-connector heart-rate receiver library: a shared instance that is initialised and
// started, and three notifications it posts on the process-wide notification center, on
// whatever thread it runs: "RA_Connect" (a receiver was plugged in), "RA_Disconnect" (it was
// removed) and "RA_HasData" (a heart rate; payload "userObject": the beats per minute as an
// unsigned integer).
//
// No receiver of this kind attaches to a Linux machine: the library never reports by itself.
// Tests and scripts play the receiver's part with the receiver* calls.
#include <atomic>
#include <memory>

namespace platform::sensors {

inline constexpr char kDockReceiverConnect[] = "RA_Connect";
inline constexpr char kDockReceiverDisconnect[] = "RA_Disconnect";
inline constexpr char kDockReceiverHasData[] = "RA_HasData";

class DockConnectorReceiver {
public:
    static std::shared_ptr<DockConnectorReceiver> shared();

    void initialize() { initialized_ = true; }
    void start() { started_ = initialized_.load(); }
    bool isStarted() const { return started_; }

    // The receiver's events, posted on the calling thread (only once the library was started).
    void receiverConnected();
    void receiverDisconnected();
    void receivedHeartRate(unsigned beatsPerMinute);

private:
    std::atomic<bool> initialized_{false};
    std::atomic<bool> started_{false};
};

}  // namespace platform::sensors
