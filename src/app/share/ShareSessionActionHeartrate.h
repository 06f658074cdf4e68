#pragma once
// Uploads the ride's heart-rate trace. No screen creates it.
#include "app/share/ShareSessionAction.h"
#include "platform/Value.h"

class ShareSessionActionHeartrate : public ShareSessionAction {
public:
    explicit ShareSessionActionHeartrate(std::shared_ptr<KVSession> session);
    void runAction() override;
    void uploadHeartrateTraceDone(const platform::Value& answer);
};
