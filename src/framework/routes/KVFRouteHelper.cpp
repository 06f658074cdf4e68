/*
 * Turns a route tag's key into its localized word by scanning a fixed table from the top; the
 * English word found there is both the key for the translation and the fallback without one.
 */
#include "framework/routes/KVFRouteHelper.h"

#include <string_view>
#include <utility>

#include "framework/common/KVLocalization.h"

namespace {

// key -> English word (the localization key; the comment is "Route Tag: " and the word)
constexpr std::pair<std::string_view, std::string_view> kRouteTags[] = {
    {"asphalt", "Asphalt"},     {"gravel", "Gravel"},
    {"road", "Road"},           {"trail", "Trail"},
    {"sand", "Sand"},           {"grass", "Grass"},
    {"exercise", "Exercise"},   {"groups", "Groups"},
    {"family", "Family"},       {"pets", "Pets"},
    {"events", "Events"},       {"sightseeing", "Sightseeing"},
    {"fun", "Fun"},             {"flat", "Flat"},
    {"undulating", "Undulating"}, {"steep", "Steep"},
    {"less", "Less Frequented"}, {"normal", "Normal Frequented"},
    {"high", "High Frequented"}, {"marked", "Marked"},
    {"illuminated", "Illuminated"}, {"accessible", "Accessible"},
};

}  // namespace

std::optional<std::string> KVFRouteHelper::localizedStringForTagKey(const std::string& key) {
    for (const auto& [k, word] : kRouteTags) {
        if (k != key) continue;
        const std::string text(word);
        auto localization = KVLocalization::sharedLocalization();
        // With no shared localization the English word goes out as it is, so a known key still
        // gets a word. Example: "less" looks up "Less Frequented" with the comment "Route Tag:
        // Less Frequented".
        return localization ? localization->localizedStringWithKeyComment(text, "Route Tag: " + text) : text;
    }
    return std::nullopt;
}
