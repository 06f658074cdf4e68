/*
 * Sends signed form posts one after another on a serial queue and reports each outcome on the main
 * loop. The public calls pack a form into a Call, enqueue() stamps it with an identifier and the
 * current generation, and run() signs it, sends it and posts the result. The token and the
 * generation are shared between threads under mutex_. Cancelling only raises the generation, so a
 * call's stamp is compared before sending, before a token is stored and before the delegate is
 * told.
 */
#include "platform/social/MicroblogClient.h"

#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Url.h"
#include "platform/social/OAuth1.h"

namespace platform::social {

struct MicroblogClient::Call {
    enum class Kind { AccessToken, StatusUpdate } kind;
    std::string identifier;
    url::QueryItems form;
    std::uint64_t generation = 0;
};

// The addresses, keys and delegate are set here, before anyone else holds the client, and not
// changed afterwards, which is why run() reads them without the lock. The client must be owned by
// a shared_ptr, as enqueue() and run() take weak references from it.
std::shared_ptr<MicroblogClient> MicroblogClient::make(std::weak_ptr<MicroblogClientDelegate> delegate,
                                                       std::string baseUrl, std::string consumerKey,
                                                       std::string consumerSecret) {
    auto c = std::shared_ptr<MicroblogClient>(new MicroblogClient());
    c->delegate_ = std::move(delegate);
    while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
    c->baseUrl_ = std::move(baseUrl);
    c->consumerKey_ = std::move(consumerKey);
    c->consumerSecret_ = std::move(consumerSecret);
    c->queue_ = std::make_unique<SerialQueue>("microblog");
    return c;
}

// Defined here because the header only forward-declares SerialQueue, and destroying the unique_ptr
// needs the complete type.
MicroblogClient::~MicroblogClient() = default;

void MicroblogClient::setAccessToken(OAuthToken token) {
    std::lock_guard l(mutex_);
    token_ = std::move(token);
}

void MicroblogClient::setTimeoutSeconds(double seconds) {
    if (seconds > 0) timeoutSeconds_ = seconds;
}

// A request under way is not interrupted; its result is dropped later. The stored token stays as
// it is.
void MicroblogClient::cancelAllCalls() {
    std::lock_guard l(mutex_);
    ++generation_;
}

// A call stamped 0 counts as cancelled once one cancelAllCalls() has raised generation_ to 1.
bool MicroblogClient::cancelledSince(std::uint64_t generation) const {
    std::lock_guard l(mutex_);
    return generation != generation_;
}

OAuthToken MicroblogClient::accessToken() const {
    std::lock_guard l(mutex_);
    return token_;
}

std::string MicroblogClient::getXAuthAccessTokenForUsernameAndPassword(const std::string& username,
                                                                       const std::string& password) {
    return enqueue(Call{Call::Kind::AccessToken,
                        {},
                        {{"x_auth_mode", "client_auth"}, {"x_auth_password", password}, {"x_auth_username", username}}});
}

std::string MicroblogClient::sendUpdate(const std::string& status) {
    return enqueue(Call{Call::Kind::StatusUpdate, {}, {{"status", status}}});
}

std::string MicroblogClient::enqueue(Call call) {
    call.identifier = crypto::uuidString();
    {
        std::lock_guard l(mutex_);
        call.generation = generation_;
    }
    // Copied first, because the call is moved into the queued job before the identifier is
    // returned.
    const std::string id = call.identifier;
    // A queued job does not keep the client alive; if the client is gone when its turn comes, the
    // call is dropped unanswered.
    std::weak_ptr<MicroblogClient> weak = weak_from_this();
    queue_->async([weak, call = std::move(call)] {
        if (auto self = weak.lock()) self->run(call);
    });
    return id;
}

// The empty job runs behind the calls already queued. Outcomes have been posted by then, but the
// delegate may not have been told yet.
void MicroblogClient::waitUntilIdle() {
    queue_->sync([] {});
}

void MicroblogClient::run(const Call& call) {
    if (cancelledSince(call.generation)) return;  // never sent
    const bool tokenCall = call.kind == Call::Kind::AccessToken;
    const std::string address = baseUrl_ + (tokenCall ? kAccessTokenPath : kStatusUpdatePath);
    oauth1::Credentials credentials{consumerKey_, consumerSecret_, {}, {}};
    if (!tokenCall) {
        // Read when the call runs, not when it was queued, so a token stored by the call before it
        // is picked up.
        const OAuthToken t = accessToken();
        credentials.token = t.key;
        credentials.tokenSecret = t.secret;
    }

    RequestError error;
    std::optional<OAuthToken> received;
    bool succeeded = false;
    if (!url::isEncryptedOrLoopback(address)) {
        error.transfer = HttpError::InvalidRequest;
        error.message = "refused: the microblogging address is not encrypted";
    } else {
        HttpRequest request;
        request.method = "POST";
        request.url = address;
        // Read once, so the three limits agree even if the setting changes meanwhile.
        const double limit = timeoutSeconds_;
        request.connectTimeout = limit;
        request.stallTimeout = limit;
        request.totalTimeout = limit;
        request.maxResponseBytes = 1 << 20;
        request.followRedirects = false;  // a redirect would carry the signed form elsewhere
        request.body = url::formEncode(call.form);
        request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        const auto timestamp = static_cast<std::int64_t>(MainLoop::main().now());
        // The signature covers the form's fields, so it must be made from the same call.form,
        // method and address that are sent.
        request.setHeader("Authorization", oauth1::authorizationHeader("POST", address, call.form, credentials,
                                                                       oauth1::makeNonce(), timestamp));
        HttpResponse response = HttpClient::perform(request);
        if (!response.ok()) {
            error.transfer = response.error;
            error.message = httpErrorName(response.error);
        } else if (!response.isSuccess()) {
            error.code = static_cast<int>(response.status);
            error.message = "status " + std::to_string(response.status);
            // An error answer that is not JSON leaves error.body at its default; the status is
            // still reported.
            if (auto parsed = json::parse(response.body)) error.body = std::move(*parsed);
        } else if (tokenCall) {
            const url::QueryItems answer = url::parseQuery(response.body);
            OAuthToken t{url::queryValue(answer, "oauth_token").value_or(""),
                         url::queryValue(answer, "oauth_token_secret").value_or("")};
            // Both halves are needed: an answer of "oauth_token=abc" alone has an empty secret and
            // is reported as a failure.
            if (t.empty()) {
                error.code = static_cast<int>(response.status);
                error.message = "an access-token answer without a token";
            } else {
                // Calls queued behind this one are signed with it, unless the calls were
                // cancelled meanwhile: then the token is of an account logged out.
                std::lock_guard l(mutex_);
                // Compared directly, as cancelledSince() would lock mutex_ a second time. Check
                // and store share one lock, so no cancel can slip between them.
                if (call.generation != generation_) return;
                token_ = t;
                received = std::move(t);
            }
        } else {
            succeeded = true;
        }
    }

    std::weak_ptr<MicroblogClientDelegate> delegate = delegate_;
    std::weak_ptr<MicroblogClient> weak = weak_from_this();
    const std::string id = call.identifier;
    const std::uint64_t generation = call.generation;
    MainLoop::main().post([delegate, weak, id, generation, received, succeeded, error] {
        auto d = delegate.lock();
        auto self = weak.lock();
        // Cancelled while the answer was on its way to the main loop.
        if (!d || !self || self->cancelledSince(generation)) return;
        // What remains after these two cases is a failure, including an address refused without
        // sending.
        if (received) {
            d->accessTokenReceivedForRequest(*received, id);
        } else if (succeeded) {
            d->requestSucceeded(id);
        } else {
            d->requestFailedWithError(id, error);
        }
    });
}

}  // namespace platform::social
