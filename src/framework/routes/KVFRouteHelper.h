#pragma once
// Route tag keys as localized words: the vocabulary of route tags in the whole system.
#include <optional>
#include <string>

class KVFRouteHelper {
public:
    // The localized word of one of the 22 tag keys (exact, case-sensitive); nullopt for any other.
    static std::optional<std::string> localizedStringForTagKey(const std::string& key);
};
