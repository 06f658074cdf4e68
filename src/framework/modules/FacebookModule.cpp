/*
 * Removes the stored access token and its expiry date from the user defaults, then announces the
 * disconnection.
 */
#include "framework/modules/FacebookModule.h"

#include "framework/core/KVNotifications.h"
#include "platform/UserDefaults.h"

KV_REGISTER_MODULE(FacebookModule)

void FacebookModule::clearLocalAccessToken() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.remove(kAccessTokenKey);
    defaults.remove(kExpirationDateKey);
    defaults.synchronize();
    // Posted last, so observers find both entries already gone.
    postNotificationNameObjectUserObject(kNotifyFacebookDisconnected, this);
}
