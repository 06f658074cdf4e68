#include "platform/dbus/AccessibilityBus.h"

#include <sdbus-c++/sdbus-c++.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/dbus/BusConnection.h"

namespace platform::dbus {

namespace {

using Answer = AccessibilityBusAnswer;

constexpr const char* kService = "org.a11y.Bus";
constexpr const char* kPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";

// A call that timed out, as against one the bus refused at once.
bool unanswered(const sdbus::Error& e) {
    return e.getName() == "org.freedesktop.DBus.Error.Timeout" || e.getName() == "org.freedesktop.DBus.Error.NoReply";
}

// Silent when the bus at `address` takes the connection and does not answer in time; a bus not
// there, or one that refuses, fails the bridge at once and is no wait.
Answer reach(const std::string& address, std::shared_ptr<BusConnection>* kept = nullptr) {
    bool silent = false;
    auto bus = BusConnection::open(address, {}, &silent);
    if (silent) return Answer::Silent;
    if (!bus) return Answer::NoBus;
    if (kept) *kept = std::move(bus);
    return Answer::Answers;
}

// The way the bridge goes, step by step; every call is bounded by the connection's answer time.
Answer walk(const AccessibilityBusWay& way) {
    if (!way.fixedAddress.empty()) return reach(way.fixedAddress);
    if (way.sessionAddress.empty()) return Answer::NoBus;
    std::shared_ptr<BusConnection> session;
    if (const Answer a = reach(way.sessionAddress, &session); a != Answer::Answers) return a;
    try {
        bool owned = false;
        auto daemon = sdbus::createProxy(session->connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        daemon->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(std::string(kService)).storeResultsTo(owned);
        if (owned) {
            auto service = sdbus::createProxy(session->connection(), kService, kPath);
            bool enabled = way.alwaysOn;
            try {
                std::map<std::string, sdbus::Variant> status;
                service->callMethod("GetAll").onInterface("org.freedesktop.DBus.Properties").withArguments(std::string(kStatus)).storeResultsTo(status);
                for (const char* name : {"IsEnabled", "ScreenReaderEnabled"}) {
                    const auto it = status.find(name);
                    if (it != status.end() && it->second.containsValueOfType<bool>()) enabled = enabled || it->second.get<bool>();
                }
            } catch (const sdbus::Error& e) {
                if (unanswered(e)) return Answer::Silent;
            }
            if (enabled) {
                std::string address;
                try {
                    service->callMethod("GetAddress").onInterface(kService).storeResultsTo(address);
                } catch (const sdbus::Error& e) {
                    if (unanswered(e)) return Answer::Silent;
                }
                if (!address.empty() && reach(address) == Answer::Silent) return Answer::Silent;
            }
        }
    } catch (const sdbus::Error& e) {
        if (unanswered(e)) return Answer::Silent;
    }
    session.reset();
    const std::string published = way.publishedAddress ? way.publishedAddress() : std::string();
    if (!published.empty() && reach(published) == Answer::Silent) return Answer::Silent;
    return Answer::Answers;
}

}  // namespace

AccessibilityBusAnswer askAccessibilityBus(AccessibilityBusWay way, std::chrono::milliseconds bound) {
    struct Asking {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Answer> answer;
    };
    auto asking = std::make_shared<Asking>();
    try {
        // Left to end by itself when the bound passes first: every step of it is bounded too.
        std::thread([asking, way = std::move(way)] {
            const Answer a = walk(way);
            {
                std::lock_guard lock(asking->mutex);
                asking->answer = a;
            }
            asking->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return Answer::Silent;  // not asked: doing without the bridge is safer than its wait
    }
    std::unique_lock lock(asking->mutex);
    if (!asking->done.wait_for(lock, bound, [&] { return asking->answer.has_value(); })) return Answer::Silent;
    return *asking->answer;
}

}  // namespace platform::dbus
