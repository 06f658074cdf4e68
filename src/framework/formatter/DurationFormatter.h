#pragma once
// The ride graphs' duration axis: "mm:ss", or "h:mm:ss" with unpadded hours.
#include <optional>
#include <string>

#include "platform/Value.h"

class DurationFormatter {
public:
    std::optional<std::string> stringForObjectValue(const platform::Value& value) const;
};
