#pragma once
// Where the session and system buses are, and whether one is there at all, asked before
// connecting: a failed connection costs more than a look at the socket (and the D-Bus
// library keeps what it allocated for it).
#include <string>

namespace platform::dbusaddress {

// DBUS_SESSION_BUS_ADDRESS, else the user's runtime folder's "bus" socket; empty when neither.
std::string session();
// DBUS_SYSTEM_BUS_ADDRESS, else the standard system socket.
std::string system();
// False when every unix socket path the address names is missing (other transports count as
// there); false for an empty address.
bool present(const std::string& address);

}  // namespace platform::dbusaddress
