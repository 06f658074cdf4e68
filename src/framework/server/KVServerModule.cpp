/*
 * Turns each kind of web request into an operation and runs it through one queue. The request
 * methods hand their operation to addOperation, which attaches the callback and the module, notes
 * the operation in live_ and queues it. live_ holds weak references under liveMutex_, so the
 * module can reach its operations without keeping them alive: the destructor aborts them through
 * it, and networkConnectingFailed marks them with a reason before it cancels the queue.
 * Notifications drive the rest: a logout sends a logout request, and one failed request drops the
 * others.
 */
#include "framework/server/KVServerModule.h"

#include <algorithm>

#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerLoginDelegate.h"
#include "framework/server/KVServerOperation.h"
#include "framework/server/operations/KVServerRequestAppEvent.h"
#include "framework/server/operations/KVServerRequestCheckUserExist.h"
#include "framework/server/operations/KVServerRequestGetUserInfo.h"
#include "framework/server/operations/KVServerRequestLogin.h"
#include "framework/server/operations/KVServerRequestLogout.h"
#include "framework/server/operations/KVServerRequestMe.h"
#include "framework/server/operations/KVServerRequestRegisterUser.h"
#include "framework/server/operations/KVServerRequestResetPassword.h"
#include "framework/server/operations/KVServerRequestSettings.h"
#include "framework/server/operations/KVServerRequestUpdateUserInfo.h"

KV_REGISTER_MODULE(KVServerModule)

KVServerModule::KVServerModule() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.observe(observers_, kNotifyLogout, nullptr, [this](const platform::Notification&) { handleLogout(); });
    center.observe(observers_, kNotifyInternetReachable, nullptr,
                   [this](const platform::Notification&) { reassessInternetReachability(); });
    center.observe(observers_, kNotifyInternetNotReachable, nullptr,
                   [this](const platform::Notification&) { reassessInternetReachability(); });
    // The payload's text becomes the end reason of the requests that are dropped along with the
    // failed one.
    center.observe(observers_, kNotifyRESTRequestFailedWithObject, nullptr,
                   [this](const platform::Notification& n) { networkConnectingFailed(n.userObject().toString()); });
}

KVServerModule::~KVServerModule() {
    // Comes first, so that no notification can start a request on a module being taken down.
    observers_.clear();
    // Nothing may wait for a main loop that no longer listens, nor for a transfer.
    std::vector<std::shared_ptr<KVServerOperation>> ops;
    {
        // Operations are only collected under the lock and aborted after it, so an abort may lead
        // back to code that takes liveMutex_. The strong references keep them alive until then.
        std::lock_guard lock(liveMutex_);
        for (auto& w : live_)
            if (auto op = w.lock()) ops.push_back(op);
    }
    queue_.cancelAll();
    for (auto& op : ops) op->cancelAndAbort();
}

void KVServerModule::cancelAllOperations() {
    if (queue_.count() > 0) queue_.cancelAll();
}

// Fills in the operation completely before queueing it, since a worker may take it up at once. The
// module is passed weakly, so a waiting request does not keep it alive. A null operation is
// ignored and its callback is not used.
void KVServerModule::addOperation(const std::shared_ptr<KVServerOperation>& operation, const KVServerCallback& callback,
                                  int priority) {
    if (!operation) return;
    operation->setCallback(callback);
    operation->setModule(weak_from_this());
    operation->priority = priority;
    {
        std::lock_guard lock(liveMutex_);
        // Clears out ended entries on each addition, so the list does not grow with the number of
        // requests ever made: with one entry expired, one finished and one running, the running
        // one stays and the new one makes two.
        std::erase_if(live_, [](const std::weak_ptr<KVServerOperation>& w) {
            auto op = w.lock();
            return !op || op->isFinished() || op->isCancelled();
        });
        // Entered before the queue gets it, so a failure or the destructor also finds an operation
        // that has only just started.
        live_.push_back(operation);
    }
    queue_.add(operation);
}

void KVServerModule::handleLogout() {
    // The callback has a target but no selector, so the answer to this logout request calls
    // nothing here.
    requestLogoutAndSelector(KVServerCallback::targetOnly(shared_from_this()));
}

void KVServerModule::networkConnectingFailed(const std::string& message) {
    // Those dropped now end for the same reason their requesters are told.
    {
        std::lock_guard lock(liveMutex_);
        for (auto& w : live_)
            if (auto op = w.lock(); op && !op->isFinished()) op->setEndReasonUnlessSet(message);
    }
    // Follows the marking, because an operation ended by the cancel can only report the reason it
    // holds by then. It also runs outside the lock, as cancelling may lead back to code that takes
    // liveMutex_.
    cancelAllOperations();
}

void KVServerModule::reassessInternetReachability() {
    // Read for its own sake: reachability neither holds nor releases requests.
    if (settings()) (void)settings()->isInternetReachable();
}

// ---- request methods

void KVServerModule::requestLogoutAndSelector(const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestLogout>(), callback);
}

void KVServerModule::requestSettings() { addOperation(std::make_shared<KVServerRequestSettings>()); }

void KVServerModule::requestSettingsWithTargetAndSelector(const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestSettingsRaw>(), callback);
}

void KVServerModule::requestAppEvent(const std::string& eventName) {
    addOperation(std::make_shared<KVServerRequestAppEvent>(eventName));
}

// The form without an access token: it passes an empty one on, so a single place builds the
// operation.
void KVServerModule::
    requestRegisterUserWithTargetSelectorEmailPasswordFirstNameLastNameHeightInMWeightInKgGenderIsMaleBirthday(
        const KVServerCallback& callback, const std::string& email, const std::string& password,
        const std::string& firstName, const std::string& lastName, float heightInM, float weightInKg,
        bool genderIsMale, std::optional<platform::Date> birthday) {
    requestRegisterUserWithTargetSelectorEmailPasswordFirstNameLastNameHeightInMWeightInKgGenderIsMaleBirthdayAccessToken(
        callback, email, password, firstName, lastName, heightInM, weightInKg, genderIsMale, birthday, {});
}

void KVServerModule::
    requestRegisterUserWithTargetSelectorEmailPasswordFirstNameLastNameHeightInMWeightInKgGenderIsMaleBirthdayAccessToken(
        const KVServerCallback& callback, const std::string& email, const std::string& password,
        const std::string& firstName, const std::string& lastName, float heightInM, float weightInKg,
        bool genderIsMale, std::optional<platform::Date> birthday, const std::string& accessToken) {
    addOperation(std::make_shared<KVServerRequestRegisterUser>(email, password, firstName, lastName, heightInM,
                                                               weightInKg, genderIsMale, birthday, accessToken),
                 callback);
}

void KVServerModule::requestCheckUserExistWithTargetSelectorEmailOrFacebookUserId(const KVServerCallback& callback,
                                                                                  const std::string& email,
                                                                                  const std::string& facebookUserId) {
    addOperation(std::make_shared<KVServerRequestCheckUserExist>(email, facebookUserId), callback);
}

void KVServerModule::requestUpdateUserInfoWithTargetSelector(const std::shared_ptr<KVUser>& user,
                                                             const KVServerCallback& callback) {
    // Nothing is queued for a null user, so neither the selector nor the failure handler is
    // called.
    if (!user) return;
    addOperation(std::make_shared<KVServerRequestUpdateUserInfo>(*user), callback);
}

namespace {

// The login's final result reaches the delegate whatever ends the request (or the user-info
// request that answers in its stead): a login without answer is a failed one, with the reason.
KVServerCallback loginCallback(const std::shared_ptr<KVServerLoginDelegate>& delegate) {
    // The selector and the failed handler both lead to loginFinished, so a screen handles an
    // answer and a missing answer in one method.
    auto callback = KVServerCallback::make(delegate, &KVServerLoginDelegate::loginFinished);
    // Held weakly, since the callback travels with the operation and must not keep a closed screen
    // alive. With the reason "No Connection" the delegate gets "success" false and "message" "No
    // Connection".
    callback.failed = [weak = std::weak_ptr<KVServerLoginDelegate>(delegate)](const std::string& reason) {
        if (auto d = weak.lock()) d->loginFinished(platform::Dictionary{{"success", false}, {"message", reason}});
    };
    return callback;
}

}  // namespace

void KVServerModule::requestLoginWithEmailAndPasswordDelegate(const std::string& email, const std::string& password,
                                                              const std::shared_ptr<KVServerLoginDelegate>& delegate) {
    // The number of arguments picks the kind of login: email and password here, the access token
    // alone in the Facebook form below.
    addOperation(std::make_shared<KVServerRequestLogin>(email, password), loginCallback(delegate));
}

void KVServerModule::requestLoginWithFacebookAccessTokenDelegate(const std::string& accessToken,
                                                                 const std::shared_ptr<KVServerLoginDelegate>& delegate) {
    addOperation(std::make_shared<KVServerRequestLogin>(accessToken), loginCallback(delegate));
}

void KVServerModule::updateUserFromServerTargetSelector(std::uint64_t, const KVServerCallback& callback) {
    addOperation(std::make_shared<KVServerRequestGetUserInfo>(), callback);
}

void KVServerModule::requestMeWithTargetSelector(const KVServerCallback& callback) {
    auto user = delegate() ? delegate()->currentUser() : nullptr;
    // No delegate, no user and a merely local user all lead to the application's request. Past
    // this branch the user is not null, which the read of lastRouteSyncCompletedAt relies on.
    if (!user || user->isLocal()) {
        // Posted ahead of queueing, as the operation may start the moment it is added.
        postNotificationNameObjectUserObject(kNotifyWillRequestAppsMe, nullptr);
        addOperation(std::make_shared<KVServerRequestAppsMe>(), callback);
        return;
    }
    postNotificationNameObjectUserObject(kNotifyWillRequestUsersMe, nullptr);
    addOperation(std::make_shared<KVServerRequestUsersMe>(user->lastRouteSyncCompletedAt()), callback);
}

void KVServerModule::requestResetPasswordForEmailDelegate(const std::string& email,
                                                          const std::shared_ptr<KVServerResetPasswordDelegate>& delegate) {
    // The operation tells the delegate of every answer; without one the delegate learns why.
    KVServerCallback callback;
    // The email is copied and the delegate held weakly, because this handler outlives the call and
    // the screen may be gone when it runs.
    callback.failed = [weak = std::weak_ptr<KVServerResetPasswordDelegate>(delegate), email](const std::string& reason) {
        if (auto d = weak.lock()) d->resetPasswordRequestGotNoAnswerForEmail(email, reason);
    };
    addOperation(std::make_shared<KVServerRequestResetPassword>(email, delegate), callback);
}
