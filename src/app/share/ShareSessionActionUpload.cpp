/*
 * Sends a ride to the server and records the answer. runAction() picks the request by how the ride
 * was recorded; the answer comes back through a callback with the server id, which is put on the
 * ride, then into storage, and only then is the row done. An unusable id or a failed write is
 * broadcast as a failed request instead, and done() is not reached.
 */
#include "app/share/ShareSessionActionUpload.h"

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "platform/analytics/Analytics.h"

namespace {

constexpr const char* kSyncedIcon = "syncIcon_20x20.png";
constexpr const char* kNotSyncedIcon = "syncIcon_not_synced_20x20.png";

}  // namespace

ShareSessionActionUpload::ShareSessionActionUpload(std::shared_ptr<KVSession> session) {
    setTitle(KVLocalizedString("Session", "Session"));
    // Goes through setSession() instead of the base constructor so that the icon is chosen too.
    setSession(std::move(session));
}

void ShareSessionActionUpload::setSession(std::shared_ptr<KVSession> session) {
    ShareSessionAction::setSession(std::move(session));
    // `this->` is needed: the parameter hides session() and has already been moved from.
    setIconNamed(this->session() && this->session()->isTransferCompleted() ? kSyncedIcon : kNotSyncedIcon);
}

void ShareSessionActionUpload::runAction() {
    ShareSessionAction::runAction();
    auto server = KVServerModule::sharedKVServerModule();
    if (!server || !session()) return;
    auto callback = requestCallback(&ShareSessionActionUpload::uploadSessionFinishedWithGlobalId);
    if (session()->manuallyEntered()) server->requestUploadManualSessionWithTargetSelector(session(), callback);
    else server->requestUploadSessionWithTargetSelector(session(), callback);
}

void ShareSessionActionUpload::uploadSessionFinishedWithGlobalId(const platform::Value& globalId) {
    // An answer without a usable id does not make the ride uploaded: it is reported as the
    // failed upload it is, so the owner offers to send it again.
    const std::int64_t id = globalId.toInt(-1);
    // Both 0 and the fallback -1 count as no id; only 1 and above are accepted.
    if (id <= 0 || !session()) {
        postNotificationNameObjectUserObject(
            kNotifyRESTRequestFailedWithObject, this,
            platform::Value(KVLocalizedString("The session could not be uploaded.", "Upload answer without a session id")));
        return;
    }
    // The id must be on the ride first, because uploadSessionFinished() reads it from there to
    // store it.
    session()->setGlobalSessionID(id);
    uploadSessionFinished();
}

void ShareSessionActionUpload::uploadSessionFinished() {
    if (auto storage = KVFramework::sharedKVFramework()->storage()) {
        storage->setTransferStateToUploadedForSession(session());
        // Uploaded, but not stored as such: not done (a later upload sends it again).
        if (!storage->updateGlobalSessionID(session()->lokalSessionID(), session()->globalSessionID())) {
            // The ride was marked uploaded just above, before the id was written, so the mark on
            // the object has to be replaced when that write fails.
            session()->setTransferState(1);
            postNotificationNameObjectUserObject(
                kNotifyRESTRequestFailedWithObject, this,
                platform::Value(KVLocalizedString("The uploaded session could not be saved as uploaded on this device.",
                                                  "Upload answer that could not be stored")));
            return;
        }
    } else {
        session()->setTransferState(0);
    }
    // Posted before done(), so listeners are told of the transfer before a run is released to its
    // next row.
    postNotificationNameObjectUserObject(kNotifySessionTransfered, this);
    setIconNamed(kSyncedIcon);
    auto delegate = KVFramework::sharedKVFramework()->delegate();
    auto user = delegate ? delegate->currentUser() : nullptr;
    platform::Analytics::shared().logEvent(
        "SportSession.Uploaded",
        {{"LoginType", user && user->isFacebookUser() ? "Facebook" : "Normal"}, {"RecordingMode", "GPS"}});
    done();
}
