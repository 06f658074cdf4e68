#pragma once
// A D-Bus connection with its own dispatch thread: signal handlers and match callbacks run on
// that thread, method calls may be made from any other. When the bus goes away (the daemon
// stopped), the dispatch thread ends and isOpen() turns false; nothing is thrown at the process.
// For the system's services (BlueZ, UPower, NetworkManager, MPRIS on the session bus); tests
// point it at a private bus.
//
// A bus or a service is outside input that may never answer: a bus that takes the connection but
// does not finish its handshake within kAnswerTimeout is absent, and a call made without a
// timeout of its own is given up after kAnswerTimeout, so that no caller on the start's or the
// main loop's way waits longer. (Calls that need longer, as BlueZ's, say so with their own.)
//
//   auto bus = BusConnection::open();                 // the system bus; null when unreachable
//   if (bus && bus->nameHasOwner("org.bluez")) ...    // is the service running
//   auto proxy = sdbus::createProxy(bus->connection(), "org.bluez", "/");
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace sdbus {
class IConnection;
}

namespace platform::dbus {

class BusConnection {
public:
    static constexpr std::chrono::milliseconds kAnswerTimeout{1000};

    // The system bus when `address` is empty (DBUS_SYSTEM_BUS_ADDRESS is honoured), else the bus
    // at that address ("unix:path=..."); null when it cannot be reached. `lost`, when given, runs
    // once on the dispatch thread if the bus goes away (not after stop()), so before stop() returns.
    // `silent`, when given, tells a bus that took the connection and did not finish its handshake
    // in time from one that is not there or refused it.
    static std::shared_ptr<BusConnection> open(const std::string& address = {}, std::function<void()> lost = {},
                                               bool* silent = nullptr);
    // The session bus.
    static std::shared_ptr<BusConnection> openSession();
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    sdbus::IConnection& connection() { return *connection_; }
    // False once the bus was lost or stopped.
    bool isOpen() const { return open_; }
    // Ends the dispatch thread (before objects and matches made on the connection are dropped);
    // the destructor does it too.
    void stop();
    // True when a client owns `name` on this bus; false also on any failure.
    bool nameHasOwner(const std::string& name);

private:
    BusConnection(std::unique_ptr<sdbus::IConnection> connection, std::function<void()> lost);
    std::unique_ptr<sdbus::IConnection> connection_;
    std::atomic<bool> open_{true};
    std::atomic<bool> stopping_{false};
    std::thread dispatch_;
};

}  // namespace platform::dbus
