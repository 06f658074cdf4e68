#pragma once
// Outside text on its way to a terminal or a log: control characters (escape sequences above
// all, which can rewrite what the reader sees) and bytes that are no UTF-8 become "\xNN"; a
// backslash becomes "\\". Readable text, UTF-8 letters included, stays as it is.
#include <string>
#include <string_view>

namespace platform {

std::string printableText(std::string_view text);

// Outside text on its way to a strict reader (D-Bus, JSON, file names shown to others): valid
// UTF-8 stays as it is; every byte that is not part of a well-formed sequence, a NUL, and a
// noncharacter (U+FDD0..U+FDEF, U+xFFFE, U+xFFFF, which some buses refuse) becomes U+FFFD.
// Latin-1 tags therefore keep their ASCII letters and lose only the others.
std::string validUtf8(std::string_view text);

// A local path as a "file://" address: every byte but unreserved ones and "/" percent-encoded,
// so that any path (spaces, Latin-1 bytes) gives a valid ASCII address.
std::string fileUri(std::string_view path);

}  // namespace platform
