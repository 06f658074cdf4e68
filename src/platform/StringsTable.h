#pragma once
// The phone's ".strings" tables:  /* comment */  "key" = "value";  // comment
// Escapes \" \\ \n \t \r \' \0, \Uxxxx and \uxxxx (UTF-16 units, pairs combined), octal \ooo.
// Files may be UTF-8 or UTF-16 with a byte-order mark; the map holds UTF-8. A later entry with
// the same key wins. Malformed input answers nullopt with a reason (line number).
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class StringsTable {
public:
    using Map = std::map<std::string, std::string>;
    static std::optional<Map> parse(std::string_view text, std::string* error = nullptr);
    static std::optional<Map> readFile(const std::string& path, std::string* error = nullptr);
    // UTF-16 (with a byte-order mark) or UTF-8 (with or without one) to UTF-8; nullopt when invalid.
    static std::optional<std::string> decodeText(std::string_view bytes);
};

}  // namespace platform
