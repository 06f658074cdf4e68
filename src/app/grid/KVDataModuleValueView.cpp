/*
 * Shows a number read from a shared module through a reader function found by the two configured
 * names; each update reads it afresh.
 */
#include "app/grid/KVDataModuleValueView.h"

#include "app/grid/KVDataValueSources.h"
#include "framework/core/KVModule.h"

KVDataModuleValueView::KVDataModuleValueView(const platform::Value& properties)
    : KVDataValueView(properties),
      moduleName_(properties["moduleName"].toString()),
      selectorName_(properties["selector"].toString()),
      reader_(KVDataValueSources::moduleReaderForKey(moduleName_, selectorName_)) {
    auto moduleClass = KVModuleClass::named(moduleName_);
    if (moduleClass.valid()) module_ = moduleClass.shared();
    KVDataModuleValueView::notifyUpdate(platform::Notification{});
}

void KVDataModuleValueView::notifyUpdate(const platform::Notification& notification) {
    (void)notification;
    // No module, no reader and a reader without a value all show 0.
    showValue(module_ && reader_ ? reader_(*module_).value_or(0) : 0);
}
