#pragma once
// The link between the user's account and the partner service: one object for the life of the
// application. It owns the partner's client (authorisation by switching to the partner, which
// answers by opening this application with an address), takes the authorisation code to the
// web service, unlinks on request, and says when the partner screen is due. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "framework/server/KVServerCallback.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

namespace ui {
class ViewController;
}

// The partner's client: asks the partner for a code in the browser (or the partner's own
// application) and recognises the answer address "mfp<client id><suffix>://authorize?...".
class KVUMyFitnessPalClient {
public:
    struct Callbacks {
        std::function<void()> openedByPartner;
        std::function<void(const platform::Dictionary& result)> authorized;  // query of the answer
    };
    KVUMyFitnessPalClient(std::string clientId, std::string responseType, std::string urlSchemeSuffix, Callbacks callbacks);
    // False when no authorisation address is configured ("mfpAuthorizeUrl") or it cannot be opened.
    bool authorizeWithScope(const std::string& scope);
    // True when the address is the partner's answer (then the callbacks ran).
    bool handleOpenURL(const std::string& url);
    std::string redirectURL() const;

private:
    std::string clientId_, responseType_, suffix_;
    Callbacks callbacks_;
};

class KVUMyFitnessPalHandler : public std::enable_shared_from_this<KVUMyFitnessPalHandler> {
public:
    static constexpr const char* kClientId = "ambrevold";
    static constexpr const char* kScope = "diary";

    KVUMyFitnessPalHandler();
    bool shouldDisplayMFPConnectViewController() const { return shouldDisplay_; }
    void setShouldDisplayMFPConnectViewController(bool on) { shouldDisplay_ = on; }
    bool handleOpenURL(const std::string& url);
    std::shared_ptr<ui::ViewController> myFitnessPalAccountViewController();

    void authorizeWithCode(const std::string& code);
    void mfpConnected(const platform::Value& response);
    void mfpDisconnected(const platform::Value& disconnected);
    KVUMyFitnessPalClient& client() { return *client_; }

private:
    static KVServerCallback withFailure(KVServerCallback callback, const char* failedNotification);
    std::unique_ptr<KVUMyFitnessPalClient> client_;
    bool shouldDisplay_ = false;
    platform::ObserverBag observers_;
};
