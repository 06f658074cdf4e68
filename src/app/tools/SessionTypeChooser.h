#pragma once
// Posts a configured notification (with an optional user object) when a ride is to start.
#include <memory>
#include <string>

#include "platform/Value.h"
#include "ui/View.h"

class SessionTypeChooser {
public:
    const std::string& choosenNotificationId() const { return notificationId_; }
    void setChoosenNotificationId(const std::string& name) { notificationId_ = name; }
    const platform::Value& notificationParameter() const { return parameter_; }
    void setNotificationParameter(platform::Value v) { parameter_ = std::move(v); }
    const std::shared_ptr<ui::View>& currentSelectedView() const { return currentSelectedView_; }
    void setCurrentSelectedView(std::shared_ptr<ui::View> v) { currentSelectedView_ = std::move(v); }

    // The notification with this chooser as sender; the parameter, when set, as user object.
    void startBySendingNotification();

private:
    std::string notificationId_;
    platform::Value parameter_;
    std::shared_ptr<ui::View> currentSelectedView_;
};
