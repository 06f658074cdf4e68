/*
 * Unpacks the parsed answer into a new KVMe; if "notifications" is not a list, the record simply
 * holds no items.
 */
#include "framework/server/KVMe.h"

#include "framework/records/KVNotification.h"

std::shared_ptr<KVMe> KVMe::meFromAnswer(const platform::Value& answer, bool withRoutes) {
    auto me = std::make_shared<KVMe>();
    // An empty list still counts as routes; when the test fails the field keeps its default value.
    if (withRoutes && answer.contains("routes") && !answer["routes"].isString() && !answer["routes"].isNull())
        me->setRouteSyncResponse(answer["routes"]);
    std::vector<std::shared_ptr<KVNotification>> items;
    if (const platform::Array* list = answer["notifications"].asArray())
        for (const auto& entry : *list) items.push_back(KVNotification::notificationForDictionary(entry));
    me->setNotifications(std::move(items));
    me->setPromotion(answer["promotion"]);
    return me;
}
