#pragma once
// A cell showing a property of a framework module: "moduleName" names the module's class,
// whose shared instance is looked up once, when the cell is built (none while the module is
// not running: the cell then shows 0); "selector" names the property.
#include <memory>

#include "app/grid/KVDataValueSources.h"
#include "app/grid/KVDataValueView.h"

class KVModule;

class KVDataModuleValueView : public KVDataValueView {
public:
    explicit KVDataModuleValueView(const platform::Value& properties);
    std::string className() const override { return "KVDataModuleValueView"; }

    const std::string& moduleName() const { return moduleName_; }
    const std::shared_ptr<KVModule>& module() const { return module_; }
    const std::string& selectorName() const { return selectorName_; }

    void notifyUpdate(const platform::Notification& notification) override;

private:
    std::string moduleName_;
    std::shared_ptr<KVModule> module_;
    std::string selectorName_;
    KVDataValueSources::ModuleReader reader_ = nullptr;  // null for an unknown pair
};
