#pragma once
// The live grade from the grade module ("selector", currentGrade in degrees). It shows "-"
// until the first grade of a valid ride arrives ("kNotifyCurrentGradeChanged"), and again on
// the first refresh without a valid ride (it also listens to "kNotifySessionReset").
#include <string_view>

#include "app/grid/KVDataValueSources.h"
#include "app/grid/KVDataValueView.h"

class KVDataGradeValueView : public KVDataValueView {
public:
    explicit KVDataGradeValueView(const platform::Value& properties);
    KVDataGradeValueView(std::string selector, std::shared_ptr<KVValueFormatter> formatter);
    std::string className() const override { return "KVDataGradeValueView"; }

    const std::string& selectorName() const { return selectorName_; }
    void notifyUpdate(const platform::Notification& notification) override;

    // Shared with the climb-rate cell: valid once `changed` arrives during a valid ride, "-"
    // without one (the value then from the module, or 0 when zeroWhenInvalid).
    static void refreshFromGradeModule(KVDataValueView& cell, KVDataValueSources::ModuleReader reader, std::string_view changed,
                                       const platform::Notification& notification, bool zeroWhenInvalid);
    // The reader of the grade module's property named selector, found once when a cell is built.
    static KVDataValueSources::ModuleReader gradeReader(std::string_view selector);
    // Marks a grade or climb-rate formatter (other formatters have no such mark).
    static void setFormatterInvalid(KVValueFormatter* formatter, bool invalid);

private:
    void startInvalid();
    std::string selectorName_;
    KVDataValueSources::ModuleReader reader_ = nullptr;  // of the grade module's property; null if unknown
};
