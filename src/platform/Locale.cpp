/*
 * Picks a locale identifier and derives number formatting and units from its parts. The
 * constructor turns hyphens into underscores, and the language and country are cut out at these on
 * each call. The separators build on those two, the grouping one also on the decimal one.
 */
#include "platform/Locale.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/UserDefaults.h"

namespace platform {

namespace {

// The first variable that is set and not empty decides, even when it yields nothing: LC_ALL=C with
// LANG=de_DE.UTF-8 returns "", and LANG is not consulted.
std::string fromEnvironment() {
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s(v);
        s = s.substr(0, s.find_first_of(".@"));
        if (s.empty() || s == "C" || s == "POSIX") return {};
        return s;
    }
    return {};
}

}  // namespace

Locale::Locale(std::string identifier) : identifier_(std::move(identifier)) {
    std::replace(identifier_.begin(), identifier_.end(), '-', '_');
}

Locale Locale::current() {
    std::string id = UserDefaults::standard().stringForKey("AppleLocale");
    if (id.empty()) id = fromEnvironment();
    if (id.empty()) id = "en_US";
    return Locale(id);
}

std::string Locale::languageCode() const { return identifier_.substr(0, identifier_.find('_')); }

std::string Locale::countryCode() const {
    // The last part of two letters or three digits: "zh_Hans_CN" -> "CN".
    std::size_t at = identifier_.rfind('_');
    if (at == std::string::npos) return {};
    std::string c = identifier_.substr(at + 1);
    // Only the length is checked, so the script in "zh_Hans" is not taken for a country.
    return c.size() == 2 || c.size() == 3 ? c : std::string();
}

bool Locale::usesMetricSystem() const {
    std::string c = countryCode();
    // An identifier without a country, such as "en", counts as metric.
    return c != "US" && c != "LR" && c != "MM";
}

std::string Locale::decimalSeparator() const {
    static const std::set<std::string> comma = {"de", "fr", "es", "it", "pt", "nl", "ru", "pl", "sv", "da", "nb",
                                                "nn", "no", "fi", "cs", "sk", "tr", "el", "hu", "ro", "uk", "hr",
                                                "sl", "bg", "lt", "lv", "et", "ca", "id", "vi"};
    std::string lang = languageCode();
    if (lang == "de" && countryCode() == "CH") return ".";
    return comma.count(lang) ? "," : ".";
}

// Never equals the decimal separator: 1234.5 is grouped as 1.234,5 for de_DE and 1'234.5 for
// de_CH.
std::string Locale::groupingSeparator() const {
    std::string lang = languageCode();
    if (decimalSeparator() == ".") return lang == "de" ? "'" : ",";  // de_CH groups with an apostrophe
    static const std::set<std::string> space = {"fr", "ru", "pl", "sv", "nb", "nn", "no", "fi", "cs", "sk", "uk",
                                                "bg", "lt", "lv", "et", "hu"};
    // Two bytes in UTF-8, so callers must not assume a single char.
    return space.count(lang) ? "\xC2\xA0" : ".";  // a no-break space
}

}  // namespace platform
