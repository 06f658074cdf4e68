#include "framework/core/KVNotifications.h"

#include "platform/MainLoop.h"

namespace {
// The notification is made once, its name and payload moved in.
void postNamed(std::string name, const void* sender, platform::Value payload) {
    platform::Notification n{std::move(name), sender, {}};
    if (!payload.isNull()) {
        platform::Dictionary info;  // emplaced: an initializer list would copy the payload
        info.emplace(kNotificationUserObjectKey, std::move(payload));
        n.userInfo = platform::Value(std::move(info));
    }
    platform::NotificationCenter::defaultCenter().post(n);
}
}  // namespace

void postNotificationNameObjectUserObject(const std::string& name, const void* sender, platform::Value payload) {
    postNamed(name, sender, std::move(payload));
}

void postNotificationNameObjectUserObject(const char* name, const void* sender, platform::Value payload) {
    postNamed(name, sender, std::move(payload));
}

void postNotificationNameLaterOnMain(const char* name) {
    if (platform::NotificationCenter::defaultCenter().observerCount(name) == 0) return;
    platform::MainLoop::main().post([name] { postNotificationNameObjectUserObject(name, nullptr); });
}

void postNotificationNameOnMainThread(const std::string& name) {
    platform::NotificationCenter::defaultCenter().postOnMainThread(name, nullptr, {}, true);
}
