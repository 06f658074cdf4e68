#pragma once
// The little locale data that display texts need: decimal and grouping separators and the
// short date and time patterns. A small table of our own keeps formatting on the live
// screen's per-second path free of allocations and library calls.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Locale;
}

class KVFormatterLocale {
public:
    // "de_DE", "de-DE", "de_DE.UTF-8", "en"; unknown languages get the neutral English symbols.
    explicit KVFormatterLocale(std::string_view identifier);
    KVFormatterLocale();  // en_US
    explicit KVFormatterLocale(const platform::Locale& locale);

    // The locale the program runs in: set explicitly, else the platform's current locale, read
    // once (a change of the phone's region takes effect at the next start).
    static KVFormatterLocale current();
    static std::shared_ptr<const KVFormatterLocale> currentShared();  // cheap; for hot paths
    static void setCurrentIdentifier(std::string_view identifier);  // empty: back to the environment

    const std::string& identifier() const { return identifier_; }
    const std::string& decimalSeparator() const { return decimal_; }
    const std::string& groupingSeparator() const { return group_; }
    int minimumGroupingDigits() const { return minGrouping_; }  // 2: "1234" stays ungrouped
    const std::string& shortDatePattern() const { return datePattern_; }
    const std::string& shortTimePattern() const { return timePattern_; }

    // Date pattern letters used: d dd M MM MMM MMMM E EEEE yy yyyy YYYY (week-based year) h H HH
    // mm a; other text is copied. Month and weekday names are English.
    // The time is broken down in the local time zone.
    std::string formatDate(std::int64_t secondsSince1970, std::string_view pattern) const;

private:
    std::string identifier_;
    std::string decimal_ = ".";
    std::string group_ = ",";
    int minGrouping_ = 1;
    std::string datePattern_ = "M/d/yy";
    std::string timePattern_ = "h:mm a";
};

// One number as the platform's number formatter would write it with the given configuration.
struct KVNumberStyle {
    bool decimalStyle = false;  // false: no style (no grouping, plain digits)
    bool grouping = false;
    int minFractionDigits = 0;
    int maxFractionDigits = 0;

    static KVNumberStyle plain() { return {}; }
    static KVNumberStyle decimal() { return {true, true, 0, 3}; }
    static KVNumberStyle decimalDigits(int n, bool grouping = true) { return {true, grouping, n, n}; }
    static KVNumberStyle decimalMaxDigits(int n) { return {true, true, 0, n}; }
};

// printf's "%0<width>d": zero-padded to width characters, sign included.
void KVAppendPadded(std::string& out, long long v, int width = 2);

// Appends v; rounding is half-even on the exact binary value, as the platform formatter does.
void KVAppendNumber(std::string& out, double v, const KVNumberStyle& style, const KVFormatterLocale& locale);
std::string KVFormatNumber(double v, const KVNumberStyle& style, const KVFormatterLocale& locale);
