#pragma once
// The function form name(argument) of an argument text.
#include <optional>
#include <string>

struct KVStyleSheetArgumentValue {
    std::string fullArgumentString;
    std::string methodName;
    std::string methodArgument;

    // The parsed form when the whole text is name(argument), spaces allowed around it.
    static std::optional<KVStyleSheetArgumentValue> parse(const std::string& text);
};
