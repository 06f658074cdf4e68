#include "framework/server/KVServerTools.h"

#include "framework/common/KVHelper.h"

std::string KVServerTools::pathSegment(const std::string& text) {
    // "." too: "." and ".." segments would be folded away on the way.
    std::string out;
    for (const char c : KVHelper::urlencode(text)) out += c == '.' ? std::string("%2E") : std::string(1, c);
    return out;
}
