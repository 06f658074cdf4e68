#include "platform/dbus/BusConnection.h"

#include <sdbus-c++/sdbus-c++.h>

#include "platform/dbus/BusAddress.h"

namespace platform::dbus {

std::shared_ptr<BusConnection> BusConnection::open(const std::string& address, std::function<void()> lost) {
    // A bus whose socket is not there is absent (asking the bus library to connect anyway costs
    // a connection object it never frees).
    if (!dbusaddress::present(address.empty() ? dbusaddress::system() : address)) return nullptr;
    try {
        auto c = address.empty() ? sdbus::createSystemBusConnection() : sdbus::createSessionBusConnectionWithAddress(address);
        return std::shared_ptr<BusConnection>(new BusConnection(std::move(c), std::move(lost)));
    } catch (const sdbus::Error&) {
        return nullptr;  // no bus here: the service is absent
    }
}

std::shared_ptr<BusConnection> BusConnection::openSession() {
    if (!dbusaddress::present(dbusaddress::session())) return nullptr;
    try {
        return std::shared_ptr<BusConnection>(new BusConnection(sdbus::createSessionBusConnection(), {}));
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

BusConnection::BusConnection(std::unique_ptr<sdbus::IConnection> connection, std::function<void()> lost)
    : connection_(std::move(connection)) {
    // The library's own dispatch thread would end the process when the bus fails; this one
    // just stops.
    dispatch_ = std::thread([this, lost = std::move(lost)] {
        try {
            connection_->enterEventLoop();
        } catch (const sdbus::Error&) {
        }
        open_ = false;
        if (lost && !stopping_) lost();
    });
}

BusConnection::~BusConnection() { stop(); }

void BusConnection::stop() {
    if (!dispatch_.joinable()) return;
    stopping_ = true;
    try {
        connection_->leaveEventLoop();
    } catch (const sdbus::Error&) {
    }
    dispatch_.join();
    open_ = false;
}

bool BusConnection::nameHasOwner(const std::string& name) {
    try {
        auto proxy = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool owned = false;
        proxy->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owned);
        return owned;
    } catch (const sdbus::Error&) {
        return false;
    }
}

}  // namespace platform::dbus
