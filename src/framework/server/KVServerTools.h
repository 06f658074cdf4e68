#pragma once
// Small helpers of the request bodies and paths.
#include <string>

class KVServerTools {
public:
    KVServerTools() = delete;
    // The JSON text the service expects for a boolean written as text.
    static std::string stringForBOOL(bool value) { return value ? "true" : "false"; }
    // A server id or other text as one path segment: every byte but letters, digits and
    // "-_~" percent-encoded, so an id can never add a path segment or a query.
    static std::string pathSegment(const std::string& text);
};
