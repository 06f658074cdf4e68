/*
 * Runs one web request from building to hand-back. The run loop builds a login or normal request,
 * signs it, sends it and decides whether to try again; a status then goes through the subclass
 * hooks, and a 2xx result goes to the target on the main thread. Failures store a reason and are
 * broadcast. The destructor closes the contract with the requester: unless the shared handed-back
 * flag is set, it posts the no-answer handlers, so an operation that is dropped, cancelled or
 * refused still reports its end.
 */
#include "framework/server/KVServerOperation.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <utility>
#include <mutex>
#include <thread>

#include "framework/common/KVHelper.h"
#include "framework/common/KVLocalization.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/social/FacebookModule.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "platform/Bundle.h"
#include "platform/Config.h"
#include "platform/Crypto.h"
#include "platform/Deflate.h"
#include "platform/Device.h"
#include "platform/Json.h"
#include "platform/Locale.h"
#include "platform/MainLoop.h"
#include "platform/net/HttpCookieJar.h"
#include "platform/net/Url.h"

namespace {

// Process-wide and atomic, because it can be set on one thread while a worker reads it; 0 means no
// override.
std::atomic<double> gTimeoutForTesting{0};

// The configured time limit of a try, read once: at most the built-in one.
double configuredTimeoutSeconds() {
    // The lambda runs at the first call only, so a later change of the configuration has no
    // effect. A configured 5 gives 5, while 60 or no value gives 20.
    static const double seconds = [] {
        const auto v = platform::Config::shared().positiveNumber("serverRequestTimeoutSeconds");
        return v && *v < KVServerOperation::kTimeoutSeconds ? *v : KVServerOperation::kTimeoutSeconds;
    }();
    return seconds;
}

bool isSuccess(long status) { return status >= 200 && status <= 299; }

}  // namespace

KVServerOperation::KVServerOperation() = default;

KVServerOperation::KVServerOperation(std::string requestURL, std::string method, platform::Value body)
    : requestURL_(std::move(requestURL)), requestHttpMethod_(std::move(method)), requestHttpBody_(std::move(body)) {}

// Runs when the last owner lets go, on whatever thread that is, so the handlers are posted to the
// main loop. They and the reason are moved or copied into the closure because the members are gone
// by the time it runs.
KVServerOperation::~KVServerOperation() {
    if ((!noAnswerHandler_ && !failedHandler_) || *handedBack_) return;
    platform::MainLoop::main().post(
        [noAnswer = std::move(noAnswerHandler_), failed = std::move(failedHandler_), reason = endReason()] {
            if (noAnswer) noAnswer();
            if (failed) failed(reason.empty() ? noConnectionText() : reason);
        });
}

// Target and selector are replaced even by empty ones, but a handler only by one that is present,
// so handlers set earlier survive a callback that has none.
void KVServerOperation::setCallback(const KVServerCallback& callback) {
    theTarget_ = callback.target;
    theSelector_ = callback.selector;
    if (callback.noAnswer) noAnswerHandler_ = callback.noAnswer;
    if (callback.failed) failedHandler_ = callback.failed;
}

// Uses exchange rather than a plain move so that the members are surely empty afterwards. The
// destructor then finds no handler and stays silent, leaving the new holder as the one who
// reports.
KVServerCallback KVServerOperation::handOverCallback() {
    KVServerCallback next;
    next.target = std::exchange(theTarget_, {});
    next.selector = std::exchange(theSelector_, {});
    next.noAnswer = std::exchange(noAnswerHandler_, {});
    next.failed = std::exchange(failedHandler_, {});
    return next;
}

std::string KVServerOperation::endReason() const {
    std::lock_guard lock(endReasonMutex_);
    return endReason_;
}

// The first non-empty reason wins; an empty one leaves the place open for the next. The lock is
// needed because the worker and the thread that cancels can both write here.
void KVServerOperation::setEndReasonUnlessSet(const std::string& reason) {
    std::lock_guard lock(endReasonMutex_);
    if (endReason_.empty()) endReason_ = reason;
}

// Read again for each request, so a test override also reaches operations that are already queued.
double KVServerOperation::timeoutSeconds() {
    const double forTesting = gTimeoutForTesting.load();
    return forTesting > 0 ? forTesting : configuredTimeoutSeconds();
}

void KVServerOperation::setTimeoutForTesting(double seconds) { gTimeoutForTesting = seconds > 0 ? seconds : 0; }

// The order matters: the aborted transfer returns to the run loop as an error, and the loop must
// already see the cancellation or it could start another try.
void KVServerOperation::cancelAndAbort() {
    cancel();
    transfer_->cancel();
}

// Falls back to the shared module when none was set or the one that was set is gone. The result
// may still be null, and callers check it.
std::shared_ptr<KVServerModule> KVServerOperation::module() const {
    if (auto m = module_.lock()) return m;
    return KVServerModule::sharedKVServerModule();
}

// The module's own delegate comes before the framework's; settings() follows the same order.
std::shared_ptr<KVFrameworkDelegate> KVServerOperation::frameworkDelegate() const {
    if (auto m = module(); m && m->delegate()) return m->delegate();
    return KVFramework::sharedKVFramework()->delegate();
}

std::shared_ptr<KVFrameworkSettings> KVServerOperation::settings() const {
    if (auto m = module(); m && m->settings()) return m->settings();
    return KVFramework::sharedKVFramework()->settings();
}

std::shared_ptr<KVUser> KVServerOperation::currentUser() const {
    auto d = frameworkDelegate();
    return d ? d->currentUser() : nullptr;
}

// ---- the run

void KVServerOperation::main() {
    auto keep = shared_from_this();  // the queue may let go of a cancelled operation meanwhile
    // Kept as a member and not as a local, so the activity lasts beyond this method until the
    // operation is destroyed.
    if (!networkActivity_) networkActivity_.emplace();
    // Offline mode ends the run before anything is built or sent, with its own text as the end
    // reason.
    if (auto s = settings(); s && s->onlineMode() == 1) {
        notifyNetworkConnectionFailed(offlineModeText());
        return;
    }
    currentTryCount_ = 0;
    performLogin_ = alwaysPerformLoginFirst_;
    std::optional<Answer> answer;
    bool declined = false;
    // Without an answer the loop ends after three counted tries. If each normal try is challenged
    // and each login succeeds, the count goes 1, 2 back to 1, 2, 3 back to 2, 3: three normal
    // requests and two logins, then the failure broadcast.
    while (currentTryCount_ < maxRetryCount_ && !answer) {
        // A cancelled run leaves without a broadcast; the requester hears of it from the
        // destructor.
        if (isCancelled()) return;
        ++currentTryCount_;
        // Remembered now, because performLogin_ may change before the answer is judged.
        const bool loginTry = performLogin_;
        auto request = loginTry ? getLoginURLRequest() : getNormalURLRequest();
        // A request that cannot be built, for want of login data or because of a refused address,
        // would fail again in the same way, so no further try is made.
        if (!request) {
            notifyNetworkConnectionFailed();
            return;
        }
        // Date and signature afresh for every try.
        setupApplicationAuthentication(*request);
        setDeviceInfosInHTTPHeader(*request);
        Answer a = send(*request);
        // Debug aid: holds back the outcome of the first normal try. It sleeps in 20 ms steps so
        // that a cancel is noticed soon.
        if (auto m = module(); m && m->delayKVResponses() && !loginTry && currentTryCount_ == 1) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kDebugDelaySeconds);
            while (!isCancelled() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (a.responded) {
            if (loginTry && isSuccess(a.status)) {
                // The login is consumed and does not use up a try of the request itself.
                if (auto m = module())
                    if (auto user = currentUser()) m->updateUserFromServerTargetSelector(user->globalId(), {});
                // Cleared so that the next round sends the real request; the decrement gives back
                // the try that the login used. A login answered with another status, such as 402,
                // falls through and becomes the answer of the whole run.
                performLogin_ = false;
                --currentTryCount_;
                continue;
            }
            answer = std::move(a);
        } else if (a.error == kErrorUserCancelledAuthentication) {
            performLogin_ = true;
        } else if (a.error == static_cast<int>(platform::HttpError::TooLarge)) {
            // The same answer would come again: no second download of it.
            std::fprintf(stderr, "web service: %s %s answered with more than %zu bytes\n", requestHttpMethod_.c_str(),
                         requestURL_.c_str(), maxAnswerBytes());
            // Leaves declined false, so the run ends in the failure broadcast and not in the
            // status hooks.
            break;
        } else if (!shouldRetryConnectionAttempt()) {
            declined = true;
            break;
        }
    }
    if (answer) {
        // A declined retry goes through the status path as status 0, which gives the subclass hook
        // a chance to deal with it before the broadcast. When the tries are used up as well, the
        // broadcast comes directly.
        handleStatus(static_cast<int>(answer->status), answer->body);
    } else if (declined && currentTryCount_ < maxRetryCount_) {
        handleStatus(0, {});
    } else {
        notifyNetworkConnectionFailed();
    }
}

// Turns the transport's outcome into an Answer. Sharing transfer_ with the transport is what lets
// cancelAndAbort() stop the exchange from another thread.
KVServerOperation::Answer KVServerOperation::send(const platform::HttpRequest& request) {
    platform::HttpResponse response = platform::HttpClient::perform(request, transfer_);
    Answer a;
    if (!response.ok()) {
        a.error = static_cast<int>(response.error);
        return a;
    }
    // A challenge the loading cannot answer ends without a response, as the phone's does.
    if (response.status == 401 && !response.header("WWW-Authenticate").empty()) {
        // Leaves responded false, so the run loop logs in and tries again. A 401 without a
        // challenge header passes below as an ordinary status and ends the run.
        a.error = kErrorUserCancelledAuthentication;
        return a;
    }
    a.responded = true;
    a.status = response.status;
    a.body = std::move(response.body);
    return a;
}

// Decides how the run ends for a status. A 2xx goes to the hook and the hand-back; for others the
// subclass is asked first, then 402 posts the wrong-credentials notification, 401 ends quietly,
// and the rest is broadcast as a failed connection.
void KVServerOperation::handleStatus(int statusCode, const std::string& body) {
    logStatusCodeToConsole(statusCode);
    if (isSuccess(statusCode)) {
        // Set before the hook runs, so that the hook can clear it to suppress the hand-back, as
        // positiveIdOrFailure() does.
        shouldPerformSelector_ = true;
        platform::Value parsed;
        // A body that is not JSON leaves the value null; the hook is still called and must cope
        // with that.
        if (auto p = platform::json::parse(body)) parsed = std::move(*p);
        platform::Value result = handleResponseStatusCode2xx(statusCode, parsed);
        // The hook may have taken time or been interrupted, and a cancelled request must not hand
        // a result back.
        if (isCancelled()) return;
        if (shouldPerformSelector_) handBack(result);
        return;
    }
    if (handleResponseStatusCodeOthers(statusCode, body)) return;
    if (statusCode == 402) {
        platform::NotificationCenter::defaultCenter().post(kNotifyUserCredentialsWrong, this);
        return;
    }
    if (statusCode == 401) return;
    notifyNetworkConnectionFailed();
}

void KVServerOperation::handBack(const platform::Value& result) {
    // Returns without setting the handed-back flag, so the destructor still runs the no-answer
    // handlers.
    if (!theSelector_ || theTarget_.expired()) return;
    platform::Value value = result;
    // With a context set, the selector gets a dictionary. Result 7 and context "a" arrive as
    // response 7 and context "a"; a null result leaves the response key out.
    if (!theContext_.isNull()) {
        platform::Value wrapped = platform::Dictionary{};
        if (!result.isNull()) wrapped.set("response", result);
        wrapped.set("context", theContext_);
        value = std::move(wrapped);
    }
    std::weak_ptr<void> target = theTarget_;
    KVServerCallback::Selector selector = theSelector_;
    // The closure holds copies and the shared flag, never this object, since a cancelled worker
    // may stop waiting and release the operation while the closure is running.
    performOnMainAndWait([handedBack = handedBack_, target, selector, value] {
        // Locked again on the main thread, because the target may have gone since the check above;
        // the lock also keeps it alive during the call.
        if (auto t = target.lock()) {
            *handedBack = true;
            selector(t.get(), value);
        }
    });
}

bool KVServerOperation::performOnMainAndWait(std::function<void()> fn) {
    auto& loop = platform::MainLoop::main();
    // Posting and then waiting on the main thread would block the very loop that has to run fn.
    if (loop.isMainThread()) {
        fn();
        return true;
    }
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        bool abandoned = false;
    };
    // Shared by both sides, because the posted closure can outlive this call once the wait has
    // been given up.
    auto state = std::make_shared<State>();
    loop.post([state, fn = std::move(fn)] {
        {
            std::lock_guard l(state->m);
            // A wait given up before this point means that fn must not run any more. The lock is
            // released before fn runs, so a cancel during fn still returns false here: false does
            // not prove that fn never ran.
            if (state->abandoned) return;
        }
        fn();
        std::lock_guard l(state->m);
        state->done = true;
        state->cv.notify_all();
    });
    std::unique_lock l(state->m);
    while (!state->done) {
        if (isCancelled()) {
            state->abandoned = true;
            return false;
        }
        // Nothing here signals the condition on a cancel, so the timed wait looks for one every 20
        // ms.
        state->cv.wait_for(l, std::chrono::milliseconds(20));
    }
    return true;
}

// ---- hooks

platform::Value KVServerOperation::positiveIdOrFailure(const platform::Value& answer, const std::string& key) {
    const platform::Value& id = answer[key];
    const std::string* text = id.asString();
    // Accepts integers, doubles without a fraction and texts of 1 to 19 digits: 42, 42.0 and "42"
    // count as whole, 42.5 and "42a" do not. The sign is tested afterwards, so 0 and -3 fail
    // there.
    const bool whole = id.isInt() || id.isUInt() ||
                       (id.isDouble() && *id.asDouble() == static_cast<double>(id.toInt())) ||
                       (text && !text->empty() && text->size() < 20 &&
                        text->find_first_not_of("0123456789") == std::string::npos);
    // Returned as it came, so an id sent as text stays text.
    if (whole && id.toInt() > 0) return id;
    std::fprintf(stderr, "web service: %s %s answered without a valid \"%s\"\n", requestHttpMethod_.c_str(),
                 requestURL_.c_str(), key.c_str());
    shouldPerformSelector_ = false;
    notifyNetworkConnectionFailed();
    return {};
}

platform::Value KVServerOperation::handleResponseStatusCode2xx(int, const platform::Value&) { return {}; }

bool KVServerOperation::handleResponseStatusCodeOthers(int, const std::string&) { return false; }

// Goes through the version with a message, so a subclass that overrides that one catches both.
void KVServerOperation::notifyNetworkConnectionFailed() { notifyNetworkConnectionFailed(noConnectionText()); }

void KVServerOperation::notifyNetworkConnectionFailed(const std::string& message) {
    // Stored before the broadcast, so the reason stands even if a cancel keeps the broadcast from
    // running.
    setEndReasonUnlessSet(message);
    performOnMainAndWait([message] {
        postNotificationNameObjectUserObject(kNotifyRESTRequestFailedWithObject, nullptr, platform::Value(message));
    });
}

std::optional<platform::HttpRequest> KVServerOperation::getURLRequestWithString(const std::string& address) {
    // Plain HTTP would carry the signed requests and the login in the clear: only to this
    // machine (stand-in services).
    if (!platform::url::isEncryptedOrLoopback(address)) {
        std::fprintf(stderr, "web service: refused a request that would go out unencrypted\n");
        return std::nullopt;
    }
    platform::HttpRequest request;
    request.url = address;
    const double timeout = timeoutSeconds();
    request.connectTimeout = timeout;
    request.stallTimeout = 0;  // the whole exchange is bounded instead
    request.totalTimeout = timeout;
    request.maxResponseBytes = maxAnswerBytes();
    request.cookieJar = platform::HttpCookieJar::shared();
    return request;
}

// Joins base address and path as they are, so the path brings its own leading slash. A refused
// address comes back as nullopt, which ends the run without another try.
std::optional<platform::HttpRequest> KVServerOperation::requestFor(const std::string& path, const std::string& method,
                                                                   const platform::Value& body) {
    auto request = getURLRequestWithString(KVFramework::sharedKVFramework()->serverBaseUrl() + path);
    if (!request) return std::nullopt;
    request->method = method.empty() ? "GET" : method;
    setRequestHTTPBody(*request, body);
    return request;
}

std::optional<platform::HttpRequest> KVServerOperation::getNormalURLRequest() {
    return requestFor(requestURL_, requestHttpMethod_, requestHttpBody_);
}

// Returns nullopt when there is no user, no Facebook token, or no email or password, and the run
// then fails without sending a login.
std::optional<platform::HttpRequest> KVServerOperation::getLoginURLRequest() {
    auto user = currentUser();
    if (!user) return std::nullopt;
    if (user->isFacebookUser()) {
        auto facebook = FacebookModule::sharedFacebookModule();
        const std::string token = facebook ? facebook->accessToken() : std::string();
        if (token.empty()) return std::nullopt;
        return requestFor("/auth/loginFb", "POST",
                          platform::Dictionary{{"accessToken", token}, {"tokenType", "OAuth2.0"}});
    }
    if (user->email().empty() || user->password().empty()) return std::nullopt;
    return requestFor("/auth/login", "POST",
                      platform::Dictionary{{"email", user->email()}, {"password", user->password()}});
}

void KVServerOperation::setRequestHTTPBody(platform::HttpRequest& request, const platform::Value& httpBody) {
    // A null body leaves the request without the encoding and content-type headers too.
    if (httpBody.isNull()) return;
    applyEncodedBody(request, encodeJsonBody(httpBody));
}

KVServerOperation::EncodedBody KVServerOperation::encodeJsonBody(const platform::Value& body) {
    EncodedBody encoded;
    encoded.bytes = platform::json::dump(body);
    // Measured on the JSON text before compression: 512 bytes go out plain, 513 compressed. The
    // flag must travel with the bytes, since it alone decides on the Content-Encoding header.
    if (encoded.bytes.size() > kCompressAboveBytes) {
        encoded.bytes = platform::zlib::compress(encoded.bytes);
        encoded.deflated = true;
    }
    return encoded;
}

void KVServerOperation::applyEncodedBody(platform::HttpRequest& request, const EncodedBody& body) {
    request.setHeader("Accept-Encoding", "deflate");
    if (body.deflated) request.setHeader("Content-Encoding", "deflate");
    request.body = body.bytes;
    request.setHeader("content-type", "application/json");
}

void KVServerOperation::setDeviceInfosInHTTPHeader(platform::HttpRequest& request) {
    const auto& device = platform::Device::current();
    request.setHeader("X-Device-Vendor", "Apple");
    request.setHeader("X-Device-Name", device.modelIdentifier());
    request.setHeader("X-Device-Firmware", device.systemName() + " " + device.systemVersion());
    // Two values only: a scale of exactly 2 gives the larger one, any other scale the smaller.
    request.setHeader("X-Screen-Pixels", device.screenScale() == 2 ? "640x960" : "320x480");
    if (const auto carrier = device.carrier())
        request.setHeader("X-Carrier",
                          carrier->name + ";MCC=" + carrier->mobileCountryCode + ";MNC=" + carrier->mobileNetworkCode);
    const auto languages = platform::Bundle::preferredLanguages();
    // The first preferred language and the region's country, for example "de" and "CH" as "de-CH";
    // without a language list "en" is used.
    request.setHeader("X-Locale", (languages.empty() ? std::string("en") : languages.front()) + "-" +
                                      platform::Locale::current().countryCode());
    if (shouldSendDeviceToken()) request.setHeader("X-Device-Token", KVHelper::uniqueIdentifier());
}

void KVServerOperation::logStatusCodeToConsole(int statusCode) {
    auto m = module();
    // Silent unless the module exists and has its detailed logs switched on.
    if (!m || !m->detailedKVDisplayLogs()) return;
    auto user = currentUser();
    // Method, path and status only: bodies, passwords and headers stay out of the console.
    std::fprintf(stderr, "web service: %s %s -> %d %s\n", requestHttpMethod_.c_str(), requestURL_.c_str(), statusCode,
                 statusLabel(statusCode, user && user->isFacebookUser()).c_str());
}

std::string KVServerOperation::statusLabel(int statusCode, bool facebookUser) {
    if (isSuccess(statusCode)) return "OK";
    switch (statusCode) {
        case 401: return "Invalid session Key sent";
        case 402: return facebookUser ? "Invalid Facebook session key" : "Invalid Email/Password";
        case 403: return "Invalid client app id or user not allowed to request resource";
        case 406: return "Invalid request parameters";
        case 500: return "Server Error";
        default: return "";
    }
}

// ---- signing

std::string KVServerOperation::dateText(double secondsSince1970) {
    const auto t = static_cast<std::time_t>(secondsSince1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M:%S", &tm);
    return buf;
}

std::string KVServerOperation::getAppAuthTokenDateString(const std::string& appKey, const std::string& dateString) {
    std::string secret;
    auto module = KVServerModule::sharedKVServerModule();
    auto delegate = module && module->delegate() ? module->delegate() : KVFramework::sharedKVFramework()->delegate();
    if (delegate) secret = delegate->getAppSecret();
    return platform::crypto::sha1Hex("--" + appKey + "--" + secret + "--" + dateString + "--");
}

// The same date string goes into X-Date and into the token, so it is made once; formatting it
// twice could straddle a second and the two would differ.
void KVServerOperation::setupApplicationAuthentication(platform::HttpRequest& request) {
    const std::string date = dateText(platform::Date::now().secondsSince1970);
    std::string appKey = KVHelper::bundleIdentifier();
    const bool ownKey = !appKey.empty();
    if (!ownKey) appKey = kDefaultAppKey;
    std::string version = KVHelper::appShortVersion();
    if (version.empty()) version = kDefaultAppVersion;
    request.setHeader("X-App-Key", appKey);
    request.setHeader("X-App-Version", version);
    request.setHeader("X-Date", date);
    auto module = KVServerModule::sharedKVServerModule();
    auto delegate = module && module->delegate() ? module->delegate() : KVFramework::sharedKVFramework()->delegate();
    // The delegate signs only for the app's own bundle identifier. With the default key, or
    // without a delegate, the hash is built by the static method here.
    request.setHeader("X-Auth-Token", ownKey && delegate ? delegate->getAppAuthTokenDateString(appKey, date)
                                                         : getAppAuthTokenDateString(appKey, date));
}

std::string KVServerOperation::noConnectionText() {
    return KVLocalization::sharedLocalization()->localizedStringWithKeyComment("No Connection", "No Connection");
}

std::string KVServerOperation::offlineModeText() {
    return KVLocalization::sharedLocalization()->localizedStringWithKeyComment(
        "App is currently in Offline Mode. Request will not be performed.", "Offline Mode Error Text");
}
