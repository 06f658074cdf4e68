#include "app/grid/KVDataGradeValueView.h"

#include "app/grid/KVDataValueSources.h"
#include "app/grid/KVValueClimbRateFormatter.h"
#include "app/grid/KVValueGradeFormatter.h"
#include "framework/core/KVNotifications.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/session/SessionModule.h"

KVDataGradeValueView::KVDataGradeValueView(const platform::Value& properties)
    : KVDataValueView(properties),
      selectorName_(properties["selector"].toString()),
      reader_(gradeReader(selectorName_)) {
    startInvalid();
}

KVDataGradeValueView::KVDataGradeValueView(std::string selector, std::shared_ptr<KVValueFormatter> formatter)
    : KVDataValueView(std::move(formatter)), selectorName_(std::move(selector)), reader_(gradeReader(selectorName_)) {
    startInvalid();
}

void KVDataGradeValueView::startInvalid() {
    setFormatterInvalid(valueFormatter().get(), true);
    valueLabel().setValue(0);
    addNotification(kNotifySessionReset);
}

void KVDataGradeValueView::notifyUpdate(const platform::Notification& notification) {
    refreshFromGradeModule(*this, reader_, kNotifyCurrentGradeChanged, notification, false);
}

void KVDataGradeValueView::setFormatterInvalid(KVValueFormatter* formatter, bool invalid) {
    if (formatter) formatter->setIsInvalid(invalid);
}

KVDataValueSources::ModuleReader KVDataGradeValueView::gradeReader(std::string_view selector) {
    return KVDataValueSources::moduleReaderForKey(KVFGradeModule::moduleClassName(), selector);
}

void KVDataGradeValueView::refreshFromGradeModule(KVDataValueView& cell, KVDataValueSources::ModuleReader reader,
                                                  std::string_view changed, const platform::Notification& notification,
                                                  bool zeroWhenInvalid) {
    const auto* session = KVModuleClass::instancePointer<SessionModule>();
    const bool valid = session && session->sessionValid();
    auto moduleValue = [&] {
        auto* module = KVModuleClass::instancePointer<KVFGradeModule>();
        return module && reader ? reader(*module).value_or(0) : 0.0f;
    };
    if (valid) {
        if (notification.name != changed) return;
        setFormatterInvalid(cell.valueFormatter().get(), false);
        cell.showValue(moduleValue());
        return;
    }
    setFormatterInvalid(cell.valueFormatter().get(), true);
    cell.showValue(zeroWhenInvalid ? 0 : moduleValue(), false);
}
