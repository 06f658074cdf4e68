#pragma once
// One call to the web service: the base of every request operation. The server module puts it
// on its serial queue; main() runs on the queue's worker thread and owns everything requests
// share: the address below the service's base, the signing and device headers, the JSON body
// (zlib-compressed above 512 bytes), the login sent in front when the service asks for one, up
// to three tries when no answer came, the reading of the answer, the hand-back of the result
// to the requester on the main thread (the worker waits for it) and the broadcast of a failure.
//
// A subclass gives its path, method and body at construction and overrides the hooks.
// Bodies, passwords and signing headers are never written to the console.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/server/KVServerCallback.h"
#include "platform/SerialQueue.h"
#include "platform/Value.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkActivity.h"

class KVFrameworkDelegate;
class KVFrameworkSettings;
class KVServerModule;
class KVUser;

class KVServerOperation : public platform::Operation, public std::enable_shared_from_this<KVServerOperation> {
public:
    static constexpr int kMaxRetryCount = 3;
    static constexpr double kTimeoutSeconds = 20.0;
    static constexpr std::size_t kCompressAboveBytes = 512;
    static constexpr double kDebugDelaySeconds = 7.0;
    // The platform's error for an authentication the URL loading could not answer: a 401 that
    // carries a challenge. The next try logs in first.
    static constexpr int kErrorUserCancelledAuthentication = -1012;
    static constexpr const char* kDefaultAppKey = "com.fennowlark.cycling";
    static constexpr const char* kDefaultAppVersion = "2.9";

    KVServerOperation();
    KVServerOperation(std::string requestURL, std::string method, platform::Value body);
    ~KVServerOperation() override;

    // Result receiver (the server module sets it from the caller's callback).
    void setTheTarget(std::weak_ptr<void> target) { theTarget_ = std::move(target); }
    void setTheSelector(KVServerCallback::Selector selector) { theSelector_ = std::move(selector); }
    void setCallback(const KVServerCallback& callback);
    void setTheContext(platform::Value context) { theContext_ = std::move(context); }
    const std::weak_ptr<void>& theTarget() const { return theTarget_; }
    const KVServerCallback::Selector& theSelector() const { return theSelector_; }
    const platform::Value& theContext() const { return theContext_; }
    const std::string& requestURL() const { return requestURL_; }
    const std::string& requestHttpMethod() const { return requestHttpMethod_; }
    const platform::Value& requestHttpBody() const { return requestHttpBody_; }
    int maxRetryCount() const { return maxRetryCount_; }
    int currentTryCount() const { return currentTryCount_; }
    bool performLogin() const { return performLogin_; }
    bool alwaysPerformLoginFirst() const { return alwaysPerformLoginFirst_; }
    bool shouldPerformSelector() const { return shouldPerformSelector_; }

    // The module that queued the operation (null outside a module: the shared one is used).
    void setModule(std::weak_ptr<KVServerModule> module) { module_ = std::move(module); }

    void main() override;
    // Cancels the run and aborts a transfer in progress (module teardown).
    void cancelAndAbort();

    // Called once, on the main thread, when the operation ends without handing a result back
    // to its target: refused, failed, answered 401 or 402, cancelled, or dropped before it ran.
    // A requester that waits for its answer learns so that it can stop waiting.
    void setNoAnswerHandler(std::function<void()> handler) { noAnswerHandler_ = std::move(handler); }
    // The same, with the reason the rider is told (endReason()).
    void setFailedHandler(std::function<void(const std::string&)> handler) { failedHandler_ = std::move(handler); }
    // Why the run ended without an answer: the message of the failure it broadcast, or of the
    // broadcast that dropped it; empty until then ("No Connection" is told for an empty one).
    std::string endReason() const;
    // Keeps the first reason given (the server module's cancellation after a broadcast).
    void setEndReasonUnlessSet(const std::string& reason);

    // Hooks, in the order the pipeline knows them.
    // A 2xx answer (parsed JSON, null when it was none) into the result to hand back.
    virtual platform::Value handleResponseStatusCode2xx(int statusCode, const platform::Value& responseData);
    // True when the subclass dealt with a non-2xx answer itself.
    virtual bool handleResponseStatusCodeOthers(int statusCode, const std::string& responseData);
    virtual void notifyNetworkConnectionFailed();
    virtual void notifyNetworkConnectionFailed(const std::string& message);
    // A bare request for a full address; nullopt when the address may not be used (plain
    // HTTP to anything but this machine).
    virtual std::optional<platform::HttpRequest> getURLRequestWithString(const std::string& address);
    virtual void setDeviceInfosInHTTPHeader(platform::HttpRequest& request);
    virtual void setRequestHTTPBody(platform::HttpRequest& request, const platform::Value& httpBody);
    virtual std::optional<platform::HttpRequest> getLoginURLRequest();
    virtual std::optional<platform::HttpRequest> getNormalURLRequest();
    virtual bool shouldRetryConnectionAttempt() { return true; }
    // The most an answer may hold once decoded (gzip or deflate); a larger one is a failure.
    virtual std::size_t maxAnswerBytes() const { return kMaxAnswerBytes; }
    static constexpr std::size_t kMaxAnswerBytes = 8u << 20;
    virtual bool shouldSendDeviceToken() { return false; }
    void logStatusCodeToConsole(int statusCode);

    // The four signing headers: X-App-Key, X-App-Version, X-Date, X-Auth-Token.
    static void setupApplicationAuthentication(platform::HttpRequest& request);
    // SHA-1 of "--key--secret--date--" with the delegate's secret, as 40 lower-case hex digits.
    static std::string getAppAuthTokenDateString(const std::string& appKey, const std::string& dateString);
    // "yyyy.MM.dd HH:mm:ss" of a time in the machine's local time zone.
    static std::string dateText(double secondsSince1970);
    // The console label of a status code ("" for codes without one).
    static std::string statusLabel(int statusCode, bool facebookUser);
    // The localized "No Connection" and offline-mode texts.
    static std::string noConnectionText();
    static std::string offlineModeText();

    // A JSON body as it goes out: compact JSON, zlib-compressed above 512 bytes.
    struct EncodedBody {
        std::string bytes;
        bool deflated = false;
    };
    static EncodedBody encodeJsonBody(const platform::Value& body);
    // The body and its headers: "Accept-Encoding: deflate", "Content-Encoding: deflate" when
    // compressed, "content-type: application/json".
    static void applyEncodedBody(platform::HttpRequest& request, const EncodedBody& body);

    // Time limit of each try: kTimeoutSeconds, or "serverRequestTimeoutSeconds" of the
    // configuration (platform::Config) when it names a shorter one; tests shorten it here
    // (0: back to the configured one).
    static double timeoutSeconds();
    static void setTimeoutForTesting(double seconds);

protected:
    std::shared_ptr<KVServerModule> module() const;
    std::shared_ptr<KVFrameworkDelegate> frameworkDelegate() const;
    std::shared_ptr<KVFrameworkSettings> settings() const;
    std::shared_ptr<KVUser> currentUser() const;
    // Runs fn on the main thread and waits for it; gives up (false) when the operation is
    // cancelled first, so a worker never outlives a loop that stopped listening.
    bool performOnMainAndWait(std::function<void()> fn);
    // Hands a value to the target's selector on the main thread (when both are there).
    void handBack(const platform::Value& value);
    void setShouldPerformSelector(bool v) { shouldPerformSelector_ = v; }
    // For a 2xx hook whose answer must name a new server object: answer[key] when it is a
    // whole number above 0; otherwise the run fails (no hand-back, "No Connection" broadcast)
    // and the answer is null, so nothing is marked as stored on the service.
    platform::Value positiveIdOrFailure(const platform::Value& answer, const std::string& key);
    // The result receiver handed on to a request that answers in this one's stead (the login's
    // user-info request): target, selector and the no-answer handlers move over, and this one
    // no longer tells its requester anything.
    KVServerCallback handOverCallback();
    // For a subclass that told its requester in its own way (a delegate): no no-answer handler runs.
    void markAnswered() { *handedBack_ = true; }
    // For subclasses that build their address or body late (on the worker, before the first try).
    void setRequestURL(std::string url) { requestURL_ = std::move(url); }
    void setRequestHttpBody(platform::Value body) { requestHttpBody_ = std::move(body); }
    void setAlwaysPerformLoginFirst(bool v) { alwaysPerformLoginFirst_ = v; }
    // A request with address, time-out, method and encoded body.
    std::optional<platform::HttpRequest> requestFor(const std::string& path, const std::string& method,
                                                    const platform::Value& body);

private:
    struct Answer {
        bool responded = false;
        int error = 0;  // kErrorUserCancelledAuthentication or another failure without answer
        long status = 0;
        std::string body;
    };
    Answer send(const platform::HttpRequest& request);
    void handleStatus(int statusCode, const std::string& body);

    std::weak_ptr<void> theTarget_;
    KVServerCallback::Selector theSelector_;
    platform::Value theContext_;
    std::string requestURL_;
    std::string requestHttpMethod_;
    platform::Value requestHttpBody_;
    int maxRetryCount_ = kMaxRetryCount;
    int currentTryCount_ = 0;
    bool performLogin_ = false;
    bool alwaysPerformLoginFirst_ = false;
    bool shouldPerformSelector_ = false;
    bool debugDisplayHTTPHeaders_ = false;
    std::weak_ptr<KVServerModule> module_;
    std::shared_ptr<platform::HttpCancellation> transfer_ = std::make_shared<platform::HttpCancellation>();
    std::function<void()> noAnswerHandler_;
    std::function<void(const std::string&)> failedHandler_;
    mutable std::mutex endReasonMutex_;
    std::string endReason_;
    std::shared_ptr<std::atomic<bool>> handedBack_ = std::make_shared<std::atomic<bool>>(false);
    // From the start of the run until the operation is released.
    std::optional<platform::NetworkActivity::Scope> networkActivity_;
};
