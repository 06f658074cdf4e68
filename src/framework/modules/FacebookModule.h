#pragma once
// The social-network module. Until its client exists there is never a valid access token.
#include <string>

#include "framework/core/KVModule.h"

class FacebookModule : public KVModule {
    KV_MODULE(FacebookModule)
public:
    static constexpr char kAccessTokenKey[] = "facebookAccessToken";
    static constexpr char kExpirationDateKey[] = "facebookExpirationDate";

    // True while a stored access token is valid.
    bool isConnected() const { return false; }
    // The access token the web-service login sends; empty while there is none.
    std::string accessToken() const { return {}; }
    // Forgets the token (and its user-defaults entries) and posts "kNotifyFacebookDisconnected".
    void clearLocalAccessToken();
    // False when no login needs starting. Without a client no login can start, so false.
    bool requestLoginPermissionsIfNeeded() { return false; }
};
