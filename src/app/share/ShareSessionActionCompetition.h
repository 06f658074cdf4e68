#pragma once
// Sends the ride to its competition and shows the rank the service gave it. The competition
// module is not among this application's modules, so the share dialog never creates it.
#include "app/share/ShareSessionAction.h"
#include "platform/Value.h"

class ShareSessionActionCompetition : public ShareSessionAction {
public:
    explicit ShareSessionActionCompetition(std::shared_ptr<KVSession> session);
    void runAction() override;
    // The service's answer: {"statusCode", "rank"}.
    void uploadCompetitonSuccessDone(const platform::Value& answer);
    int rank() const { return rank_; }
    void setRank(int rank) { rank_ = rank; }

private:
    int rank_ = 0;
};
