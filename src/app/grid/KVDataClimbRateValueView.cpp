#include "app/grid/KVDataClimbRateValueView.h"

#include "app/grid/KVDataGradeValueView.h"
#include "framework/core/KVNotifications.h"

KVDataClimbRateValueView::KVDataClimbRateValueView(const platform::Value& properties)
    : KVDataValueView(properties),
      selectorName_(properties["selector"].toString()),
      reader_(KVDataGradeValueView::gradeReader(selectorName_)) {
    startInvalid();
}

KVDataClimbRateValueView::KVDataClimbRateValueView(std::string selector, std::shared_ptr<KVValueFormatter> formatter)
    : KVDataValueView(std::move(formatter)),
      selectorName_(std::move(selector)),
      reader_(KVDataGradeValueView::gradeReader(selectorName_)) {
    startInvalid();
}

void KVDataClimbRateValueView::startInvalid() {
    KVDataGradeValueView::setFormatterInvalid(valueFormatter().get(), true);
    valueLabel().setValue(0);
}

void KVDataClimbRateValueView::notifyUpdate(const platform::Notification& notification) {
    KVDataGradeValueView::refreshFromGradeModule(*this, reader_, kNotifyCurrentRateOfClimbChanged, notification,
                                                 true);
}
