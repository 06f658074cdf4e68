#pragma once
// Filling a looked-up format ("%@ %@", "%@ (%d)") with texts in order, so translations may keep
// their placeholders where their language needs them.
#include <initializer_list>
#include <string>

namespace routes_text {

inline std::string fill(std::string format, std::initializer_list<std::string> values) {
    std::size_t from = 0;
    for (const std::string& v : values) {
        std::size_t at = format.find('%', from);
        while (at != std::string::npos && at + 1 < format.size() && format[at + 1] != '@' && format[at + 1] != 'd')
            at = format.find('%', at + 1);
        if (at == std::string::npos || at + 1 >= format.size()) break;
        format.replace(at, 2, v);
        from = at + v.size();
    }
    return format;
}

}  // namespace routes_text
