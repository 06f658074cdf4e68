#include "framework/core/KVNotifications.h"

#include "platform/MainLoop.h"

void postNotificationNameObjectUserObject(const std::string& name, const void* sender, const platform::Value& payload) {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (payload.isNull())
        center.post(name, sender);
    else
        center.postWithUserObject(name, sender, payload);
}

void postNotificationNameOnMainThread(const std::string& name) {
    platform::NotificationCenter::defaultCenter().postOnMainThread(name, nullptr, {}, true);
}
