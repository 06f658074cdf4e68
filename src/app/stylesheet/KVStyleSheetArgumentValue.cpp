#include "app/stylesheet/KVStyleSheetArgumentValue.h"

// The whole text must read "^[ ]*(.+)\((.+)\)[ ]*$" with greedy groups, so the argument starts
// after the last "(" that leaves a non-empty name before it and a non-empty argument after it.
// Matched by hand: the expression engine recurses per character on long texts.
std::optional<KVStyleSheetArgumentValue> KVStyleSheetArgumentValue::parse(const std::string& text) {
    if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos) return std::nullopt;
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') --end;
    if (end == 0 || text[end - 1] != ')') return std::nullopt;
    std::size_t begin = 0;
    while (begin < end && text[begin] == ' ') ++begin;
    if (begin > 0 && begin < end && text[begin] == '(') --begin;  // the name may be a blank
    std::size_t close = end - 1;
    if (close < begin + 3) return std::nullopt;  // at least "a(b)"
    for (std::size_t open = close - 2 + 1; open-- > begin + 1;) {
        if (text[open] == '(') {
            return KVStyleSheetArgumentValue{text, text.substr(begin, open - begin),
                                             text.substr(open + 1, close - open - 1)};
        }
    }
    return std::nullopt;
}
