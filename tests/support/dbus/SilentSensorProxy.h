#pragma once
// An iio-sensor-proxy that owns its name and never answers: each call it receives (a property
// read, a claim, a release) is held until the stand-in goes. The first call also tells whether
// the test's main loop served a timer while it was held (the test calls loopServed() from one):
// a client that waits on the call from the main loop holds the loop, and that timer, with it.
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dbus/BusConnection.h"

namespace testsupport {

class SilentSensorProxy {
public:
    // `patience`: how long the first call waits to see the loop serve a timer; less than a
    // client's default D-Bus timeout (25 s), so a client that blocks the loop is caught by it.
    explicit SilentSensorProxy(const std::string& address, std::chrono::seconds patience = std::chrono::seconds(15))
        : patience_(patience) {
        bus_ = platform::dbus::BusConnection::open(address);
        bus_->connection().requestName("net.hadess.SensorProxy");
        object_ = sdbus::createObject(bus_->connection(), "/net/hadess/SensorProxy");
        const char* i = "net.hadess.SensorProxy";
        object_->registerProperty("HasAccelerometer").onInterface(i).withGetter([this] {
            hold();
            return true;
        });
        object_->registerProperty("AccelerometerOrientation").onInterface(i).withGetter([this] {
            hold();
            return std::string("left-up");
        });
        object_->registerMethod("ClaimAccelerometer").onInterface(i).implementedAs([this] { hold(); });
        object_->registerMethod("ReleaseAccelerometer").onInterface(i).implementedAs([this] { hold(); });
        object_->finishRegistration();
    }
    ~SilentSensorProxy() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        bus_->stop();
        object_.reset();
    }
    SilentSensorProxy(const SilentSensorProxy&) = delete;
    SilentSensorProxy& operator=(const SilentSensorProxy&) = delete;

    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // From a timer of the main loop.
    void loopServed() {
        {
            std::lock_guard lock(mutex_);
            served_ = true;
        }
        changed_.notify_all();
    }
    // Whether the loop served a timer while the first call was held; waits for the call's verdict.
    bool servedWhileHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, patience_ + std::chrono::seconds(30), [this] { return verdict_.has_value(); });
        return verdict_.value_or(false);
    }

private:
    void hold() {
        std::unique_lock lock(mutex_);
        if (++calls_ == 1) {
            changed_.notify_all();
            changed_.wait_for(lock, patience_, [this] { return served_ || ending_; });
            verdict_ = served_;
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return ending_; });
    }

    std::chrono::seconds patience_;
    std::shared_ptr<platform::dbus::BusConnection> bus_;
    std::unique_ptr<sdbus::IObject> object_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool served_ = false;
    bool ending_ = false;
    std::optional<bool> verdict_;
};

}  // namespace testsupport
