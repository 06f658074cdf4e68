/*
 * Gives the style variables $mainColor and $mainTintColor getters of their own, each looking its
 * variable up at every call.
 */
#pragma once
#include "app/stylesheet/KVStyleSheet.h"

class KVDefaultStyleSheet : public KVStyleSheet {
public:
    using KVStyleSheet::KVStyleSheet;

    std::shared_ptr<const KVStyleObject> getMainColor() { return objectForVariableName("$mainColor"); }
    std::shared_ptr<const KVStyleObject> getMainTintColor() { return objectForVariableName("$mainTintColor"); }
};
