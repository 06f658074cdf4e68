/*
 * Sends the heart-rate trace in a single request and marks the row done when the answer comes.
 */
#include "app/share/ShareSessionActionHeartrate.h"

#include "framework/formatter/KVLocalizedText.h"
#include "framework/server/KVServerModule.h"

ShareSessionActionHeartrate::ShareSessionActionHeartrate(std::shared_ptr<KVSession> session)
    : ShareSessionAction(std::move(session)) {
    setTitle(KVLocalizedString("Heart Rate", "Heart Rate"));
    setIconNamed("share_hr.png");
}

void ShareSessionActionHeartrate::runAction() {
    ShareSessionAction::runAction();
    if (auto server = KVServerModule::sharedKVServerModule())
        server->requestUploadHeartrateTraceTargetAndSelector(
            session(), requestCallback(&ShareSessionActionHeartrate::uploadHeartrateTraceDone));
}

// The answer's content is not examined: its arrival ends the run. A request that ends without one
// goes to requestGotNoAnswer() instead.
void ShareSessionActionHeartrate::uploadHeartrateTraceDone(const platform::Value&) { done(); }
