#pragma once
// The microblogging service's client: every call signed with OAuth 1.0 (HMAC-SHA1), the xAuth
// exchange of a user name and password for an access token, and status updates. Calls run one
// at a time on the client's own queue; each answers a request identifier at once and its
// outcome later, on the main thread, to the delegate.
//
// A token received is used at once by the calls queued behind its request (a status update sent
// right after the first token request is signed with it).
//
// Passwords and tokens travel only over HTTPS (or to this machine): a base address that would
// send them in the clear fails every call without sending it. Nothing is logged.
//
// Every call has a time limit (connecting, a stalled answer and the whole exchange): whatever
// happens on the way, each call is answered, at the latest when its limit has passed, unless
// it was cancelled: a cancelled call is never answered, and its token is never used.
//
//   auto client = MicroblogClient::make(module, "https://api.example.com", key, secret);
//   client->getXAuthAccessTokenForUsernameAndPassword("ada", "pw");   // -> accessTokenReceived...
//   client->sendUpdate("Rode 42 km");                                // -> requestSucceeded / Failed
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/social/RequestError.h"

namespace platform {
class SerialQueue;
}

namespace platform::social {

struct OAuthToken {
    std::string key;
    std::string secret;
    bool empty() const { return key.empty() || secret.empty(); }
};

class MicroblogClientDelegate {
public:
    virtual ~MicroblogClientDelegate() = default;
    virtual void accessTokenReceivedForRequest(const OAuthToken& token, const std::string& identifier) = 0;
    virtual void requestSucceeded(const std::string& identifier) = 0;
    virtual void requestFailedWithError(const std::string& identifier, const RequestError& error) = 0;
};

class MicroblogClient : public std::enable_shared_from_this<MicroblogClient> {
public:
    static constexpr double kTimeoutSeconds = 20.0;  // unless set otherwise
    static constexpr const char* kAccessTokenPath = "/oauth/access_token";
    static constexpr const char* kStatusUpdatePath = "/1.1/statuses/update.json";

    static std::shared_ptr<MicroblogClient> make(std::weak_ptr<MicroblogClientDelegate> delegate, std::string baseUrl,
                                                 std::string consumerKey, std::string consumerSecret);
    ~MicroblogClient();

    // The time limit of each call sent from now on, in seconds (> 0).
    void setTimeoutSeconds(double seconds);
    double timeoutSeconds() const { return timeoutSeconds_; }

    // Ends every call sent so far (an account logged out): those still queued are never sent,
    // and the answers of those under way are dropped, a token among them never taken.
    void cancelAllCalls();

    void setAccessToken(OAuthToken token);
    OAuthToken accessToken() const;
    bool hasAccessToken() const { return !accessToken().empty(); }

    // Identifiers are fresh UUID texts.
    std::string getXAuthAccessTokenForUsernameAndPassword(const std::string& username, const std::string& password);
    std::string sendUpdate(const std::string& status);

    // Tests: waits until every call sent so far has ended (its outcome posted, unless cancelled).
    void waitUntilIdle();

private:
    MicroblogClient() = default;
    struct Call;
    std::string enqueue(Call call);
    void run(const Call& call);
    bool cancelledSince(std::uint64_t generation) const;

    std::weak_ptr<MicroblogClientDelegate> delegate_;
    std::string baseUrl_, consumerKey_, consumerSecret_;
    std::atomic<double> timeoutSeconds_{kTimeoutSeconds};
    mutable std::mutex mutex_;
    OAuthToken token_;
    std::uint64_t generation_ = 0;  // calls sent before the last cancelAllCalls() carry an older one
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace platform::social
