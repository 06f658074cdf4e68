/*
 * Picks the form of post by whether the parameter is null, so that a null one is not passed as a
 * user object.
 */
#include "app/tools/SessionTypeChooser.h"

#include "platform/NotificationCenter.h"

void SessionTypeChooser::startBySendingNotification() {
    auto& nc = platform::NotificationCenter::defaultCenter();
    if (!parameter_.isNull()) nc.postWithUserObject(notificationId_, this, parameter_);
    else nc.post(notificationId_, this);
}
