#pragma once
// The ride graphs' pace axis and one live value: seconds per metre as "mm:ss" per km or mile.
#include <optional>
#include <string>

#include "platform/Value.h"

class PaceFormatter {
public:
    bool isMetric() const { return isMetric_; }
    void setIsMetric(bool metric) { isMetric_ = metric; }
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const;

private:
    bool isMetric_ = false;
};
