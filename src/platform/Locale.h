#pragma once
// The user's locale: "AppleLocale" in the standard user defaults when set, else the
// environment (LC_ALL, LC_NUMERIC, LANG: "de_DE.UTF-8" -> "de_DE"), else "en_US".
#include <string>

namespace platform {

class Locale {
public:
    static Locale current();
    explicit Locale(std::string identifier);  // "de_DE", "en-US", "fr"

    const std::string& identifier() const { return identifier_; }  // "de_DE"
    std::string languageCode() const;                               // "de"
    std::string countryCode() const;                                // "DE"; "" when none
    bool usesMetricSystem() const;         // all but the United States, Liberia and Myanmar
    std::string decimalSeparator() const;  // "," for most of Europe, "." otherwise
    std::string groupingSeparator() const;

private:
    std::string identifier_;
};

}  // namespace platform
