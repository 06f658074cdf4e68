/*
 * Shows one figure of the current ride through a reader found by name, so that an update needs no
 * lookup. The notification's payload is ignored, and a missing module, ride or reader shows 0.
 */
#include "app/grid/KVDataSessionValueView.h"

#include "app/grid/KVDataValueSources.h"
#include "framework/records/KVSession.h"
#include "framework/session/SessionModule.h"

KVDataSessionValueView::KVDataSessionValueView(const platform::Value& properties)
    : KVDataValueView(properties),
      selectorName_(properties["selector"].toString()),
      reader_(KVDataValueSources::sessionReaderForKey(selectorName_)) {}

// The reader is looked up from the member, not from the moved parameter; this relies on
// selectorName_ being declared before reader_.
KVDataSessionValueView::KVDataSessionValueView(std::string selector, std::shared_ptr<KVValueFormatter> formatter)
    : KVDataValueView(std::move(formatter)),
      selectorName_(std::move(selector)),
      reader_(KVDataValueSources::sessionReaderForKey(selectorName_)) {}

void KVDataSessionValueView::setSelectorName(std::string name) {
    selectorName_ = std::move(name);
    // Name and reader change together; the new figure appears with the next update.
    reader_ = KVDataValueSources::sessionReaderForKey(selectorName_);
}

void KVDataSessionValueView::notifyUpdate(const platform::Notification& notification) {
    (void)notification;
    float value = 0;
    // Read where the ride stands: a reader only reads its figures.
    if (reader_)
        if (const auto* sessions = KVModuleClass::instancePointer<SessionModule>(); sessions && sessions->curSession())
            value = reader_(*sessions->curSession());
    showValue(value);
}
