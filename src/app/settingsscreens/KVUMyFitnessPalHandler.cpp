/*
 * Links the user's account with the partner service and unlinks it again. A connect request from
 * the screen opens the partner's authorisation address; the partner answers with an address that
 * handleOpenURL recognises, whose query becomes a dictionary, and the code in it goes to the web
 * service. The service's answer goes out as a success or failure notification. Disconnecting skips
 * the partner and goes straight to the web service. The handler must be owned by a shared_ptr
 * before a request or answer arrives, because the server callbacks are made with
 * shared_from_this().
 */
#include "app/settingsscreens/KVUMyFitnessPalHandler.h"

#include <cctype>

#include "app/settingsscreens/KVUMyFitnessPalViewController.h"
#include "framework/common/KVHelper.h"
#include "framework/server/KVServerModule.h"
#include "framework/server/operations/KVServerRequestMyFitnessPal.h"
#include "platform/Bundle.h"
#include "platform/Config.h"
#include "ui/Application.h"

namespace {
// Decodes one query value in a single pass: "ab%2Fc+d" becomes "ab/c d". A '%' without two hex
// digits after it is kept, so "5%" stays "5%", and decoded text is not decoded again: "%252F"
// gives "%2F".
std::string percentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The bounds test must come first so that both digits exist when read, and the hex test
        // keeps std::stoi from throwing on text such as "%zz". The casts matter because
        // std::isxdigit is undefined for negative char values.
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}
}  // namespace

// ---- the partner's client ----

KVUMyFitnessPalClient::KVUMyFitnessPalClient(std::string clientId, std::string responseType, std::string urlSchemeSuffix,
                                             Callbacks callbacks)
    : clientId_(std::move(clientId)),
      responseType_(std::move(responseType)),
      suffix_(std::move(urlSchemeSuffix)),
      callbacks_(std::move(callbacks)) {}

std::string KVUMyFitnessPalClient::redirectURL() const { return "mfp" + clientId_ + suffix_ + "://authorize"; }

bool KVUMyFitnessPalClient::authorizeWithScope(const std::string& scope) {
    const std::string base = platform::Config::shared().value("mfpAuthorizeUrl");
    if (base.empty()) return false;
    // The '?' is added here, so the configured address must not carry a query of its own.
    return ui::Application::shared().openURL(base + "?client_id=" + KVHelper::urlencode(clientId_) +
                                             "&response_type=" + KVHelper::urlencode(responseType_) +
                                             "&scope=" + KVHelper::urlencode(scope) +
                                             "&redirect_uri=" + KVHelper::urlencode(redirectURL()));
}

bool KVUMyFitnessPalClient::handleOpenURL(const std::string& url) {
    const std::string prefix = redirectURL();
    if (url.compare(0, prefix.size(), prefix) != 0) return false;
    platform::Dictionary result;
    if (auto q = url.find('?'); q != std::string::npos) {
        std::string query = url.substr(q + 1);
        std::size_t start = 0;
        // Cuts the query at each '&': "a=1&b=2" gives "a=1" from 0 to 3, then "b=2" from 4 to 7,
        // and start becomes 8, past the size, which ends the loop. Pairs without '=' or with an
        // empty name are dropped; of two pairs with one name the later wins. Names are kept
        // undecoded.
        while (start <= query.size()) {
            std::size_t end = query.find('&', start);
            if (end == std::string::npos) end = query.size();
            const std::string pair = query.substr(start, end - start);
            if (auto eq = pair.find('='); eq != std::string::npos && eq > 0)
                result[pair.substr(0, eq)] = percentDecoded(pair.substr(eq + 1));
            start = end + 1;
        }
    }
    // The display flag is set first, and for a refusal too, since it does not depend on what the
    // query holds.
    if (callbacks_.openedByPartner) callbacks_.openedByPartner();
    if (callbacks_.authorized) callbacks_.authorized(result);
    return true;
}

// ---- the handler ----

KVUMyFitnessPalHandler::KVUMyFitnessPalHandler() {
    KVUMyFitnessPalClient::Callbacks callbacks;
    callbacks.openedByPartner = [this] { shouldDisplay_ = true; };
    callbacks.authorized = [this](const platform::Dictionary& result) {
        // A refusal or an answer without a code sends nothing and changes nothing.
        if (auto it = result.find("code"); it != result.end() && !it->second.toString().empty())
            authorizeWithCode(it->second.toString());
    };
    client_ = std::make_unique<KVUMyFitnessPalClient>(
        kClientId, "code", platform::Bundle::main().infoValue("mfpLocalAppId").toString(), std::move(callbacks));
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, KVUMyFitnessPalViewController::kNotifyConnectToMyFitnessPal, nullptr,
                   [this](const platform::Notification&) {
                       // Without a way to ask the partner the screen must not wait for ever.
                       if (!client_->authorizeWithScope(kScope))
                           platform::NotificationCenter::defaultCenter().post(
                               KVUMyFitnessPalViewController::kNotifyMyFitnesPalConnectFailed);
                   });
    center.observe(observers_, KVUMyFitnessPalViewController::kNotifyDisconnectFromMyFitnessPal, nullptr,
                   [this](const platform::Notification&) {
                       if (auto server = KVServerModule::sharedKVServerModule())
                           server->requestMyFitnessPalDisconnectWithTargetSelector(
                               withFailure(KVServerCallback::make(shared_from_this(), &KVUMyFitnessPalHandler::mfpDisconnected),
                                           KVUMyFitnessPalViewController::kNotifyMyFitnesPalDisconnectFailed));
                   });
}

// Replaces just the failure path; an answer from the server still reaches the member given to
// make(). The name is captured as a pointer, so it must outlive the request, as the static
// constants passed here do.
KVServerCallback KVUMyFitnessPalHandler::withFailure(KVServerCallback callback, const char* failedNotification) {
    // A request that gets no answer is a failed one: the account screen stops its spinner.
    callback.failed = [failedNotification](const std::string&) {
        platform::NotificationCenter::defaultCenter().post(failedNotification);
    };
    return callback;
}

bool KVUMyFitnessPalHandler::handleOpenURL(const std::string& url) { return client_->handleOpenURL(url); }

std::shared_ptr<ui::ViewController> KVUMyFitnessPalHandler::myFitnessPalAccountViewController() {
    return std::make_shared<KVUMyFitnessPalViewController>();
}

void KVUMyFitnessPalHandler::authorizeWithCode(const std::string& code) {
    if (auto server = KVServerModule::sharedKVServerModule())
        server->requestMyFitnessPalConnectWithAuthorizationCodeTargetSelector(
            code, withFailure(KVServerCallback::make(shared_from_this(), &KVUMyFitnessPalHandler::mfpConnected),
                              KVUMyFitnessPalViewController::kNotifyMyFitnesPalConnectFailed));
}

// A response of another type yields no object and counts as a failed connection, so the screen
// gets an answer either way.
void KVUMyFitnessPalHandler::mfpConnected(const platform::Value& response) {
    auto r = response.asObject<KVServerMyFitnessPalResponse>();
    platform::NotificationCenter::defaultCenter().post(r && r->connectSuccess()
                                                           ? KVUMyFitnessPalViewController::kNotifyMyFitnesPalConnectSuccess
                                                           : KVUMyFitnessPalViewController::kNotifyMyFitnesPalConnectFailed);
}

void KVUMyFitnessPalHandler::mfpDisconnected(const platform::Value& disconnected) {
    platform::NotificationCenter::defaultCenter().post(
        disconnected.toBool() ? KVUMyFitnessPalViewController::kNotifyMyFitnesPalDisconnectSuccess
                              : KVUMyFitnessPalViewController::kNotifyMyFitnesPalDisconnectFailed);
}
