/*
 * Resolves a locale identifier to separators and date patterns, and writes numbers and dates. An
 * identifier is normalized first, then looked up in a table; for an unlisted language the defaults
 * of the class stay. One shared current locale is built on first use under a mutex and dropped
 * when the identifier is set again. The number functions append to the caller's string, so a
 * formatter can build a text from several parts in one buffer.
 */
#include "framework/formatter/KVFormatterLocale.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/Locale.h"

namespace {

// The symbols of one language or region, as literals that the constructor copies. minGrouping is
// how many digits must stand ahead of the first separator: with 2, 1234 stays whole and 12345
// becomes "12.345" in the Spanish row.
struct LocaleRow {
    const char* language;
    const char* region;  // nullptr: any region of the language
    const char* decimal;
    const char* group;
    int minGrouping;
    const char* date;
    const char* time;
};

// First match wins: a region row before its language's general row.
constexpr LocaleRow kLocales[] = {
    {"en", "US", ".", ",", 1, "M/d/yy", "h:mm a"},
    {"en", nullptr, ".", ",", 1, "dd/MM/yyyy", "HH:mm"},
    {"de", "CH", ".", "\u2019", 1, "dd.MM.yy", "HH:mm"},
    {"de", "AT", ",", "\u00A0", 1, "dd.MM.yy", "HH:mm"},
    {"de", nullptr, ",", ".", 1, "dd.MM.yy", "HH:mm"},
    {"fr", nullptr, ",", "\u202F", 1, "dd/MM/yyyy", "HH:mm"},
    {"it", nullptr, ",", ".", 1, "dd/MM/yy", "HH:mm"},
    {"es", nullptr, ",", ".", 2, "d/M/yy", "H:mm"},
    {"nl", nullptr, ",", ".", 1, "dd-MM-yyyy", "HH:mm"},
    {"pt", nullptr, ",", ".", 1, "dd/MM/yyyy", "HH:mm"},
};

// Returns the cleaned identifier and fills language and region, the two keys of the table lookup.
// "de-ch.UTF-8" loses its encoding and becomes "de_CH", with "de" and "CH".
std::string normalized(std::string_view id, std::string& language, std::string& region) {
    auto cut = id.find_first_of(".@");
    if (cut != std::string_view::npos) id = id.substr(0, cut);
    std::string out(id);
    for (char& c : out)
        if (c == '-') c = '_';
    auto sep = out.find('_');
    language = out.substr(0, sep);
    for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    region.clear();
    if (sep != std::string::npos) {
        // The region is the last two-letter (or three-digit) subtag; scripts are skipped.
        std::string_view rest(out);
        rest.remove_prefix(sep + 1);
        while (!rest.empty()) {
            auto next = rest.find('_');
            std::string_view tag = rest.substr(0, next);
            // A later match replaces an earlier one; in "zh_Hans_CN" the four-letter script is
            // passed over and CN is kept.
            if (tag.size() == 2 || tag.size() == 3) region = std::string(tag);
            if (next == std::string_view::npos) break;
            rest.remove_prefix(next + 1);
        }
        for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // An empty identifier and the C and POSIX locales name no language, so they become en_US,
    // whatever region was read.
    if (language.empty() || language == "c" || language == "posix") {
        language = "en";
        region = "US";
    }
    return region.empty() ? language : language + "_" + region;
}

// Guards the two variables below, which are read and written only while it is held.
std::mutex gCurrentMutex;
std::string gCurrentOverride;
std::shared_ptr<const KVFormatterLocale> gCurrent;


// Writes the numeric date fields. The width is the least number of digits and, unlike in
// KVAppendPadded, does not count a minus sign.
void appendInt(std::string& out, int v, int width) {
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v);
    (void)ec;
    if (v < 0) out += '-';
    for (int n = static_cast<int>(end - buf); n < width; ++n) out += '0';
    out.append(buf, end);
}

}  // namespace

KVFormatterLocale::KVFormatterLocale() : KVFormatterLocale("en_US") {}

KVFormatterLocale::KVFormatterLocale(const platform::Locale& locale) : KVFormatterLocale(locale.identifier()) {}

KVFormatterLocale::KVFormatterLocale(std::string_view identifier) {
    std::string language, region;
    identifier_ = normalized(identifier, language, region);
    for (const LocaleRow& row : kLocales) {
        if (language != row.language) continue;
        // A null region accepts any, so de_LU passes over the CH and AT rows and takes the general
        // German one.
        if (row.region && region != row.region) continue;
        decimal_ = row.decimal;
        group_ = row.group;
        minGrouping_ = row.minGrouping;
        datePattern_ = row.date;
        timePattern_ = row.time;
        break;
    }
}

std::shared_ptr<const KVFormatterLocale> KVFormatterLocale::currentShared() {
    std::lock_guard lock(gCurrentMutex);
    // Built on demand, so an identifier set before the first call is honoured. Callers hold the
    // object through a shared_ptr, so one fetched earlier stays valid after a reset.
    if (!gCurrent)
        gCurrent = std::make_shared<const KVFormatterLocale>(
            gCurrentOverride.empty() ? platform::Locale::current().identifier() : gCurrentOverride);
    return gCurrent;
}

KVFormatterLocale KVFormatterLocale::current() { return *currentShared(); }

void KVFormatterLocale::setCurrentIdentifier(std::string_view identifier) {
    std::lock_guard lock(gCurrentMutex);
    gCurrentOverride = std::string(identifier);
    // Makes the next currentShared() build from the new identifier; without this the old locale
    // would stay in use.
    gCurrent.reset();
}

namespace {
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
}  // namespace

// Walks the pattern in runs of one repeated character, whose length n chooses the form: for 5
// March 2024, "d/M/yy" gives "5/3/24" and "dd.MM.yyyy" gives "05.03.2024".
std::string KVFormatterLocale::formatDate(std::int64_t secondsSince1970, std::string_view pattern) const {
    std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        switch (c) {
        case 'd': appendInt(out, tm.tm_mday, static_cast<int>(n)); break;
        case 'M':
            if (n >= 4) out += kMonthNames[tm.tm_mon];
            else if (n == 3) out.append(kMonthNames[tm.tm_mon], 3);
            else appendInt(out, tm.tm_mon + 1, static_cast<int>(n));
            break;
        case 'E':
            if (n >= 4) out += kWeekdayNames[tm.tm_wday];
            else out.append(kWeekdayNames[tm.tm_wday], 3);
            break;
        case 'Y': {
            // The year of the week the day belongs to (ISO 8601 weeks: Monday first, the
            // week holding 4 January is week 1), so 30 December can belong to the next year.
            char year[16];
            std::strftime(year, sizeof year, "%G", &tm);
            if (n == 2) appendInt(out, std::atoi(year) % 100, 2);
            else appendInt(out, std::atoi(year), static_cast<int>(n));
            break;
        }
        case 'y':
            if (n == 2) appendInt(out, (tm.tm_year + 1900) % 100, 2);
            else appendInt(out, tm.tm_year + 1900, static_cast<int>(n));
            break;
        case 'H': appendInt(out, tm.tm_hour, static_cast<int>(n)); break;
        // On the twelve-hour clock, hours 0 and 12 both show 12, and 13 shows 1.
        case 'h': appendInt(out, tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, static_cast<int>(n)); break;
        case 'm': appendInt(out, tm.tm_min, static_cast<int>(n)); break;
        case 's': appendInt(out, tm.tm_sec, static_cast<int>(n)); break;
        case 'a': out += tm.tm_hour < 12 ? "AM" : "PM"; break;
        default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}

// Lets std::to_chars round to maxFrac decimals, then edits that text: the sign, the whole part
// with its separators, and the fraction without spare zeros. NaN and infinity have no digits to
// edit, so they leave early.
void KVAppendNumber(std::string& out, double v, const KVNumberStyle& style, const KVFormatterLocale& locale) {
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-\u221E" : "\u221E";
        return;
    }
    int maxFrac = style.maxFractionDigits < 0 ? 0 : (style.maxFractionDigits > 20 ? 20 : style.maxFractionDigits);
    int minFrac = style.minFractionDigits < 0 ? 0 : (style.minFractionDigits > maxFrac ? maxFrac : style.minFractionDigits);
    char buf[400];  // enough for any double in fixed notation with 20 decimals
    // std::to_chars writes '.' whatever the C locale, which the search for the dot below relies
    // on.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, maxFrac);
    if (ec != std::errc()) {
        out += "NaN";
        return;
    }
    const char* p = buf;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    const char* dot = p;
    while (dot < end && *dot != '.') ++dot;
    const char* fracEnd = end;
    if (dot < end) {
        // Only zeros past the first minFrac decimals are dropped: 1.500 with 0 to 3 decimals
        // becomes 1.5, while exactly 2 decimals keep 1.50.
        const char* keep = dot + 1 + minFrac;
        while (fracEnd > keep && fracEnd[-1] == '0') --fracEnd;
    }
    int intDigits = static_cast<int>(dot - p);
    // The sign has been skipped and does not count as a digit. With a minimum of 1 grouping starts
    // at four digits, with 2 at five.
    bool group = style.decimalStyle && style.grouping && intDigits >= 4 + (locale.minimumGroupingDigits() - 1);
    for (int i = 0; i < intDigits; ++i) {
        // A separator goes ahead of a digit when the digits left, itself included, are a multiple
        // of three: 1234567 gets one before the 2 and one before the 5.
        if (group && i > 0 && (intDigits - i) % 3 == 0) out += locale.groupingSeparator();
        out += p[i];
    }
    // When all decimals were trimmed the separator is left out too, so 2.000 becomes "2".
    if (dot < end && fracEnd > dot + 1) {
        out += locale.decimalSeparator();
        out.append(dot + 1, fracEnd);
    }
}

void KVAppendPadded(std::string& out, long long v, int width) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    const char* digits = buf;
    if (*digits == '-') {
        out += '-';
        ++digits;
    }
    // The count includes the minus sign, so -5 in width 3 gives "-05".
    for (int n = static_cast<int>(end - buf); n < width; ++n) out += '0';
    out.append(digits, static_cast<std::size_t>(end - digits));
}

std::string KVFormatNumber(double v, const KVNumberStyle& style, const KVFormatterLocale& locale) {
    std::string out;
    KVAppendNumber(out, v, style, locale);
    return out;
}
