#include "platform/dbus/BusConnection.h"

#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/dbus/BusAddress.h"

namespace platform::dbus {

namespace {

// The bus library finishes the handshake before it hands over a connection and waits up to 90 s
// for it, so the connection is made on a thread of its own and waited for kAnswerTimeout. One
// that comes later is let go of on that thread.
std::unique_ptr<sdbus::IConnection> connectWithin(std::function<std::unique_ptr<sdbus::IConnection>()> make,
                                                  bool* silent = nullptr) {
    struct Attempt {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        std::unique_ptr<sdbus::IConnection> connection;
    };
    auto attempt = std::make_shared<Attempt>();
    try {
        std::thread([attempt, make = std::move(make)] {
            std::unique_ptr<sdbus::IConnection> connection;
            try {
                connection = make();
            } catch (const std::exception&) {
            }
            {
                std::lock_guard lock(attempt->mutex);
                attempt->finished = true;
                if (!attempt->abandoned) attempt->connection = std::move(connection);
            }
            attempt->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    std::unique_lock lock(attempt->mutex);
    if (!attempt->done.wait_for(lock, BusConnection::kAnswerTimeout, [&] { return attempt->finished; })) {
        attempt->abandoned = true;
        if (silent) *silent = true;
        return nullptr;  // no answer: the service is absent
    }
    if (!attempt->connection) return nullptr;
    try {
        attempt->connection->setMethodCallTimeout(BusConnection::kAnswerTimeout);
    } catch (const sdbus::Error&) {
        return nullptr;
    }
    return std::move(attempt->connection);
}

}  // namespace

std::shared_ptr<BusConnection> BusConnection::open(const std::string& address, std::function<void()> lost,
                                                   bool* silent) {
    if (silent) *silent = false;
    // A bus whose socket is not there is absent (asking the bus library to connect anyway costs
    // a connection object it never frees).
    if (!dbusaddress::present(address.empty() ? dbusaddress::system() : address)) return nullptr;
    auto c = connectWithin(
        [address] {
            return address.empty() ? sdbus::createSystemBusConnection()
                                   : sdbus::createSessionBusConnectionWithAddress(address);
        },
        silent);
    if (!c) return nullptr;  // no bus here: the service is absent
    return std::shared_ptr<BusConnection>(new BusConnection(std::move(c), std::move(lost)));
}

std::shared_ptr<BusConnection> BusConnection::openSession() {
    if (!dbusaddress::present(dbusaddress::session())) return nullptr;
    auto c = connectWithin([] { return sdbus::createSessionBusConnection(); });
    if (!c) return nullptr;
    return std::shared_ptr<BusConnection>(new BusConnection(std::move(c), {}));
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
