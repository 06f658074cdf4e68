#pragma once
// The "me" answer of the web service: news items, a promotion and, for a signed-in user, the
// route-sync answer.
#include <memory>
#include <vector>

#include "platform/Value.h"

class KVNotification;

class KVMe {
public:
    // From a parsed answer; `withRoutes` for the user's request (the application's has none).
    static std::shared_ptr<KVMe> meFromAnswer(const platform::Value& answer, bool withRoutes);

    // The answer's "routes" value, only when present and not a text.
    const platform::Value& routeSyncResponse() const { return routeSyncResponse_; }
    void setRouteSyncResponse(platform::Value v) { routeSyncResponse_ = std::move(v); }
    const std::vector<std::shared_ptr<KVNotification>>& notifications() const { return notifications_; }
    void setNotifications(std::vector<std::shared_ptr<KVNotification>> v) { notifications_ = std::move(v); }
    const platform::Value& promotion() const { return promotion_; }
    void setPromotion(platform::Value v) { promotion_ = std::move(v); }
    // Not filled by the "me" requests.
    const platform::Value& trainingPlans() const { return trainingPlans_; }
    void setTrainingPlans(platform::Value v) { trainingPlans_ = std::move(v); }
    const platform::Value& competitions() const { return competitions_; }
    void setCompetitions(platform::Value v) { competitions_ = std::move(v); }

private:
    platform::Value routeSyncResponse_;
    std::vector<std::shared_ptr<KVNotification>> notifications_;
    platform::Value promotion_;
    platform::Value trainingPlans_;
    platform::Value competitions_;
};
