#pragma once
// A cell showing a property of the ride being recorded ("selector" of the catalogue entry);
// 0 while there is no ride. Refreshed by its notifications and by update().
#include "app/grid/KVDataValueSources.h"
#include "app/grid/KVDataValueView.h"

class KVDataSessionValueView : public KVDataValueView {
public:
    explicit KVDataSessionValueView(const platform::Value& properties);
    KVDataSessionValueView(std::string selector, std::shared_ptr<KVValueFormatter> formatter);
    std::string className() const override { return "KVDataSessionValueView"; }

    const std::string& selectorName() const { return selectorName_; }
    void setSelectorName(std::string name);

    void notifyUpdate(const platform::Notification& notification) override;

private:
    std::string selectorName_;
    KVDataValueSources::SessionReader reader_ = nullptr;  // null for an unknown selector
};
