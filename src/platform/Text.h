#pragma once
// Outside text on its way to a terminal or a log: control characters (escape sequences above
// all, which can rewrite what the reader sees) and bytes that are no UTF-8 become "\xNN"; a
// backslash becomes "\\". Readable text, UTF-8 letters included, stays as it is.
#include <string>
#include <string_view>

namespace platform {

std::string printableText(std::string_view text);

}  // namespace platform
