#pragma once
// The desktop's accessibility service on a session bus, as a screen reader's desktop runs it:
// whether a screen reader wants the programs (org.a11y.Status), and where the accessibility bus
// is (GetAddress). A silent one holds its status read. With HeldAnswer, a service's answer held
// until the stand-in goes.
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dbus/BusConnection.h"

namespace testsupport {

// A service's answer held until the stand-in goes (or, at the latest, after a patience shorter
// than the bus library's own 25 s).
class HeldAnswer {
public:
    ~HeldAnswer() { release(); }
    void release() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        released_.notify_all();
    }
    void hold() {
        std::unique_lock lock(mutex_);
        holding_ = true;
        released_.wait_for(lock, std::chrono::seconds(15), [this] { return ending_; });
        holding_ = false;
    }
    bool stillHolding() {
        std::lock_guard lock(mutex_);
        return holding_;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    bool ending_ = false;
};

struct StandInAccessibilityService {
    StandInAccessibilityService(const std::string& session, bool screenReader, std::string accessibilityBus,
                                bool silent = false)
        : bus(platform::dbus::BusConnection::open(session)), address(std::move(accessibilityBus)) {
        bus->connection().requestName("org.a11y.Bus");
        object = sdbus::createObject(bus->connection(), "/org/a11y/bus");
        object->registerMethod("GetAddress").onInterface("org.a11y.Bus").implementedAs([this] { return address; });
        for (const char* name : {"IsEnabled", "ScreenReaderEnabled"})
            object->registerProperty(name).onInterface("org.a11y.Status").withGetter([this, screenReader, silent] {
                if (silent) held.hold();
                return screenReader;
            });
        object->finishRegistration();
    }
    ~StandInAccessibilityService() {
        held.release();
        bus->stop();
    }

    std::shared_ptr<platform::dbus::BusConnection> bus;
    std::unique_ptr<sdbus::IObject> object;
    std::string address;
    HeldAnswer held;
};

}  // namespace testsupport
