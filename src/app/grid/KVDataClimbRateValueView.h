#pragma once
// The live rate of climb from the grade module ("selector", currentRateOfClimb in metres per
// second): "-" until the first "kNotifyCurrentRateOfClimbChanged" of a valid ride, and again
// on the first refresh without a valid ride.
#include "app/grid/KVDataValueSources.h"
#include "app/grid/KVDataValueView.h"

class KVDataClimbRateValueView : public KVDataValueView {
public:
    explicit KVDataClimbRateValueView(const platform::Value& properties);
    KVDataClimbRateValueView(std::string selector, std::shared_ptr<KVValueFormatter> formatter);
    std::string className() const override { return "KVDataClimbRateValueView"; }

    const std::string& selectorName() const { return selectorName_; }
    void notifyUpdate(const platform::Notification& notification) override;

private:
    void startInvalid();
    std::string selectorName_;
    KVDataValueSources::ModuleReader reader_ = nullptr;  // of the grade module's property; null if unknown
};
