#include "app/grid/KVDataSessionValueView.h"

#include "app/grid/KVDataValueSources.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"

KVDataSessionValueView::KVDataSessionValueView(const platform::Value& properties)
    : KVDataValueView(properties), selectorName_(properties["selector"].toString()) {}

KVDataSessionValueView::KVDataSessionValueView(std::string selector, std::shared_ptr<KVValueFormatter> formatter)
    : KVDataValueView(std::move(formatter)), selectorName_(std::move(selector)) {}

void KVDataSessionValueView::notifyUpdate(const platform::Notification& notification) {
    (void)notification;
    auto ride = SessionModule::activeSession();
    float value = 0;
    if (ride) value = KVDataValueSources::sessionValueForKey(*ride, selectorName_).value_or(0);
    valueLabel().setValue(value);
    refreshUnitText();
}
