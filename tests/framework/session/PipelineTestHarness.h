#pragma once
// A framework started headless on the virtual clock with the recording modules, memory storage,
// default settings and the headless delegate; positions are pushed into the GPS module's
// location manager by hand. Shared by the session, gps and distance tests.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "framework/core/KVDefaultFrameworkSettings.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVNotifications.h"
#include "framework/distance/KVDistanceModule.h"
#include "framework/gps/GPSModule.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"
#include "framework/speed/KVSpeedModule.h"
#include "framework/storage/KVHeadlessFrameworkDelegate.h"
#include "framework/storage/KVMemoryStorage.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/location/LocationManager.h"

namespace pipeline_test {

constexpr std::int64_t kStartMs = 1'600'000'000'000;  // a whole second
constexpr double kLat = 48.0, kLon = 11.0;

// Degrees of latitude for a distance north (same longitude: the metres are exact).
inline double metresNorth(double m) { return m / 6371000.0 * 180.0 / std::numbers::pi; }
inline double metresEast(double m, double lat = kLat) {
    return m / (6371000.0 * std::cos(lat * std::numbers::pi / 180.0)) * 180.0 / std::numbers::pi;
}

// Records the names (and senders) of the notifications it was told to watch, in order.
class NotificationLog {
public:
    explicit NotificationLog(std::vector<std::string> names) {
        for (const auto& n : names)
            bag_.add(platform::NotificationCenter::defaultCenter().addObserver(
                n, nullptr, [this](const platform::Notification& note) {
                    names_.push_back(note.name);
                    notes_.push_back(note);
                }));
    }
    const std::vector<std::string>& names() const { return names_; }
    const std::vector<platform::Notification>& notes() const { return notes_; }
    std::size_t count(const std::string& name) const {
        return static_cast<std::size_t>(std::count(names_.begin(), names_.end(), name));
    }
    void clear() {
        names_.clear();
        notes_.clear();
    }

private:
    platform::ObserverBag bag_;
    std::vector<std::string> names_;
    std::vector<platform::Notification> notes_;
};

class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop().reset(kStartMs);
        loop().adoptCurrentThreadAsMain();
        KVFramework::resetForTesting();
        platform::LocationManager::setFactory({});
        storage = std::make_shared<KVMemoryStorage>();
        delegate = std::make_shared<KVHeadlessFrameworkDelegate>();
        delegate->echoErrors = false;
        settings = std::make_shared<KVDefaultFrameworkSettings>();
        settings->setLastSportType(3);
    }
    void TearDown() override {
        KVFramework::resetForTesting();
        loop().reset(kStartMs);
        KVAlertView::setPresenter(nullptr);
    }

    void startFramework(std::vector<KVModuleClass> modules = {KVDistanceModule::moduleClass(),
                                                              KVSpeedModule::moduleClass(), GPSModule::moduleClass(),
                                                              SessionModule::moduleClass()}) {
        KVFramework::sharedKVFramework()->initializeFrameworkWithDelegateSettingsStorageForModuleClasses(
            delegate, settings, storage, modules);
    }

    static platform::MainLoop& loop() { return platform::MainLoop::main(); }
    static std::shared_ptr<SessionModule> sessions() { return SessionModule::sharedSessionModule(); }
    static std::shared_ptr<GPSModule> gps() { return GPSModule::sharedGPSModule(); }
    std::shared_ptr<KVSession> ride() const { return sessions() ? sessions()->curSession() : nullptr; }

    // A fix `north` metres north and `east` metres east of the origin.
    platform::LocationRef fix(double north, double east = 0, double accuracy = 5, double speed = -1,
                              double altitude = 100, double timestamp = NAN) const {
        auto l = std::make_shared<platform::Location>();
        l->latitude = kLat + metresNorth(north);
        l->longitude = kLon + metresEast(east);
        l->altitude = altitude;
        l->horizontalAccuracy = accuracy;
        l->verticalAccuracy = 10;
        l->speed = speed;
        l->timestamp = timestamp;  // NaN: stamped when delivered
        return l;
    }
    // Moves the clock to `seconds` after the start and delivers the fix there.
    void deliverAt(double seconds, platform::LocationRef l) {
        advanceTo(seconds);
        deliver(std::move(l));
    }
    void deliver(platform::LocationRef l) {
        if (std::isnan(l->timestamp)) {
            auto stamped = std::make_shared<platform::Location>(*l);
            stamped->timestamp = loop().now();
            l = stamped;
        }
        auto g = gps();
        ASSERT_TRUE(g && g->locationManager());
        g->locationManager()->deliverLocation(std::move(l));
    }
    void advanceTo(double seconds) {
        const double target = static_cast<double>(kStartMs) / 1000.0 + seconds;
        if (target > loop().now()) loop().advance(target - loop().now());
    }

    std::shared_ptr<KVMemoryStorage> storage;
    std::shared_ptr<KVHeadlessFrameworkDelegate> delegate;
    std::shared_ptr<KVDefaultFrameworkSettings> settings;
};

}  // namespace pipeline_test
