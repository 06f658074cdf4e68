#include "app/grid/KVDataModuleValueView.h"

#include "app/grid/KVDataValueSources.h"
#include "framework/core/KVModule.h"

KVDataModuleValueView::KVDataModuleValueView(const platform::Value& properties)
    : KVDataValueView(properties),
      moduleName_(properties["moduleName"].toString()),
      selectorName_(properties["selector"].toString()) {
    auto moduleClass = KVModuleClass::named(moduleName_);
    if (moduleClass.valid()) module_ = moduleClass.shared();
    KVDataModuleValueView::notifyUpdate(platform::Notification{});
}

void KVDataModuleValueView::notifyUpdate(const platform::Notification& notification) {
    (void)notification;
    valueLabel().setValue(KVDataValueSources::moduleValueForKey(module_, moduleName_, selectorName_).value_or(0));
    refreshUnitText();
}
