#pragma once
// Uploads the ride (a hand-entered ride through its own request). On the service's answer the
// ride is marked uploaded with its server id in storage, "kNotifySessionTransfered" goes out
// and the row is done. A failed upload never answers: the server module's failure broadcast
// tells the owner, and the row stays working.
#include "app/share/ShareSessionAction.h"
#include "platform/Value.h"

class ShareSessionActionUpload : public ShareSessionAction {
public:
    explicit ShareSessionActionUpload(std::shared_ptr<KVSession> session);
    // Also picks the icon by transfer state.
    void setSession(std::shared_ptr<KVSession> session) override;
    void runAction() override;
    // The service's answer: the ride's server id.
    void uploadSessionFinishedWithGlobalId(const platform::Value& globalId);

private:
    void uploadSessionFinished();
};
