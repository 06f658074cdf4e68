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
            session(), KVServerCallback::make(std::static_pointer_cast<ShareSessionActionHeartrate>(shared_from_this()),
                                              &ShareSessionActionHeartrate::uploadHeartrateTraceDone));
}

void ShareSessionActionHeartrate::uploadHeartrateTraceDone(const platform::Value&) { done(); }
