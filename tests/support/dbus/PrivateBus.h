#pragma once
// A private D-Bus daemon for a test: its own socket in a temporary folder, anyone may own any
// name and talk to anyone. Stand-ins for system services (BlueZ, UPower, NetworkManager) claim
// their names on it, and the code under test connects to address().
//
//   testsupport::PrivateBus bus;
//   ASSERT_TRUE(bus.running()) << bus.error();
//   auto connection = platform::dbus::BusConnection::open(bus.address());
#include <string>
#include <sys/types.h>

namespace testsupport {

class PrivateBus {
public:
    PrivateBus();   // starts dbus-daemon and waits (up to 10 s) for its socket
    ~PrivateBus();  // stops it and removes the folder
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return pid_ > 0 && !address_.empty(); }
    const std::string& address() const { return address_; }  // "unix:path=..."
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string folder_;
    std::string address_;
    std::string error_;
};

}  // namespace testsupport
