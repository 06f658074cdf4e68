/*
 * Converts, looks up, builds and compares dynamically typed values. The readers switch on the
 * stored type, and text goes through two shared parsers that take a numeric prefix and ignore what
 * follows. Conversions to integers clamp or wrap instead of overflowing, and a type with no
 * sensible reading yields the caller's fallback. Lookups that miss return a reference to one
 * shared null, which is why they can be chained. The builders change the value in place and return
 * it for further calls.
 */
#include "platform/Value.h"

#include "platform/MainLoop.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform {

std::int64_t Date::milliseconds() const {
    // Rounding matters: 1.005 * 1000.0 comes out just below 1005, and a plain cast would give
    // 1004.
    return static_cast<std::int64_t>(std::llround(secondsSince1970 * 1000.0));
}

Date Date::fromMilliseconds(std::int64_t ms) { return Date{static_cast<double>(ms) / 1000.0}; }

Date Date::now() { return Date{MainLoop::main().now()}; }

namespace {

// One immutable null that lives for the rest of the program, so lookups can return it by reference
// without dangling.
const Value& nullValue() {
    static const Value v;
    return v;
}

std::int64_t saturatingToInt(double d) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(d)) return 0;
    // The bound is 2^63, the first double past the int64 range; INT64_MAX itself has no exact
    // double, hence >= rather than >.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// Leading numeric part of a string, after optional white space; nullopt when it has none.
std::optional<double> leadingNumber(const std::string& s) {
    const char* p = s.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return std::nullopt;
    char* end = nullptr;
    double d = std::strtod(p, &end);
    // strtod leaves end at p when it consumed nothing, as for "abc"; "4.5km" gives 4.5.
    if (end == p) return std::nullopt;
    return d;
}

// Whole numbers are parsed as integers, not through a double, because a double loses digits above
// 2^53.
std::optional<std::int64_t> leadingInteger(const std::string& s) {
    const char* p = s.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long i = std::strtoll(p, &end, 10);
    if (end == p) return std::nullopt;
    // "3.9e2" and the like: fall back to the floating reading when more of it is numeric.
    if (*end == '.' || *end == 'e' || *end == 'E') {
        // For "3.9e2" strtoll stops at the point with 3, while the floating reading gives 390;
        // "12.7" becomes 12.
        if (auto d = leadingNumber(s)) return saturatingToInt(*d);
    }
    return static_cast<std::int64_t>(i);  // strtoll saturates on overflow
}

}  // namespace

bool Value::toBool(bool fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_);
    case Type::Int: return std::get<std::int64_t>(v_) != 0;
    case Type::UInt: return true;  // only ever beyond the int64 range
    case Type::Double: return std::get<double>(v_) != 0;
    case Type::String: {
        // The phone's reading: skip white space, signs and leading zeros; true on Y, y, T, t or 1-9.
        const std::string& s = std::get<std::string>(v_);
        std::size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        // Blank text says nothing and gives the fallback, whereas "0", "000" or a lone sign
        // reaches the end further down and is false.
        if (i == s.size()) return fallback;
        if (s[i] == '+' || s[i] == '-') ++i;
        while (i < s.size() && s[i] == '0') ++i;
        if (i == s.size()) return false;
        // The first character left decides: "-007" is true through its 7, "no" is false.
        char c = s[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default: return fallback;
    }
}

std::int64_t Value::toInt(std::int64_t fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Int: return std::get<std::int64_t>(v_);
    // A UInt is above INT64_MAX by construction, so clamping always lands on the maximum.
    case Type::UInt: return std::numeric_limits<std::int64_t>::max();
    case Type::Double: return saturatingToInt(std::get<double>(v_));
    case Type::String: return leadingInteger(std::get<std::string>(v_)).value_or(fallback);
    // Whole seconds since 1970, with the fraction cut off.
    case Type::Date: return saturatingToInt(std::get<Date>(v_).secondsSince1970);
    default: return fallback;
    }
}

double Value::toDouble(double fallback) const {
    switch (type()) {
    case Type::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
    case Type::Int: return static_cast<double>(std::get<std::int64_t>(v_));
    case Type::UInt: return static_cast<double>(std::get<std::uint64_t>(v_));
    case Type::Double: return std::get<double>(v_);
    case Type::String: return leadingNumber(std::get<std::string>(v_)).value_or(fallback);
    case Type::Date: return std::get<Date>(v_).secondsSince1970;
    default: return fallback;
    }
}

std::uint64_t Value::toUInt(std::uint64_t fallback) const {
    switch (type()) {
    case Type::UInt: return std::get<std::uint64_t>(v_);
    // Wraps modulo 2^64: -1 becomes 18446744073709551615.
    case Type::Int: return static_cast<std::uint64_t>(std::get<std::int64_t>(v_));
    case Type::Bool: return std::get<bool>(v_) ? 1 : 0;
    case Type::Double: {
        double d = std::get<double>(v_);
        // Written as !(d > 0) so that NaN enters here too and gives 0. Negative values go through
        // int64 first, since casting them straight to unsigned is undefined: -1.5 becomes -1, then
        // wraps.
        if (!(d > 0)) return d < 0 ? static_cast<std::uint64_t>(saturatingToInt(d)) : 0;
        if (d >= 1.8446744073709552e19) return std::numeric_limits<std::uint64_t>::max();
        return static_cast<std::uint64_t>(d);
    }
    case Type::String: {
        const std::string& s = std::get<std::string>(v_);
        const char* p = s.c_str();
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        // Only text starting with a digit is read as unsigned, which keeps identifiers above
        // INT64_MAX exact; leadingInteger would clamp them. Signed text goes to leadingInteger, so
        // "-1" wraps like the integer -1.
        if (*p >= '0' && *p <= '9') {
            char* end = nullptr;
            unsigned long long u = std::strtoull(p, &end, 10);  // saturates on overflow
            // A fraction or exponent means the digits read so far are not the whole number, so
            // "3.9e2" falls through and gives 390.
            if (*end != '.' && *end != 'e' && *end != 'E') return u;
        }
        auto i = leadingInteger(s);
        return i ? static_cast<std::uint64_t>(*i) : fallback;
    }
    default: return fallback;
    }
}

std::string Value::toString(const std::string& fallback) const {
    switch (type()) {
    case Type::String: return std::get<std::string>(v_);
    case Type::Bool: return std::get<bool>(v_) ? "1" : "0";
    case Type::Int: return std::to_string(std::get<std::int64_t>(v_));
    case Type::UInt: return std::to_string(std::get<std::uint64_t>(v_));
    case Type::Double: {
        double d = std::get<double>(v_);
        if (std::isnan(d)) return "nan";
        if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
        char buf[64];
        // The shortest form of a double needs at most 24 characters, so the buffer cannot run out
        // and r.ec needs no check. 4.0 is written as "4".
        auto r = std::to_chars(buf, buf + sizeof buf, d);  // shortest text that reads back the same
        return std::string(buf, r.ptr);
    }
    default: return fallback;
    }
}

// The reference points into this value or to the shared null, so a found entry must not be used
// after the dictionary is replaced or the entry is erased.
const Value& Value::operator[](std::string_view key) const {
    if (auto* d = asDictionary()) {
        auto it = d->find(key);
        if (it != d->end()) return it->second;
    }
    return nullValue();
}

bool Value::contains(std::string_view key) const {
    auto* d = asDictionary();
    return d && d->find(key) != d->end();
}

const Value& Value::at(std::size_t index) const {
    if (auto* a = asArray())
        if (index < a->size()) return (*a)[index];
    return nullValue();
}

std::size_t Value::size() const {
    if (auto* a = asArray()) return a->size();
    if (auto* d = asDictionary()) return d->size();
    return 0;
}

Value& Value::set(const std::string& key, Value value) {
    // Whatever else was held, a null or an array for example, is discarded. The new entry was
    // taken by value, so passing this same value in works: it was copied before the reset.
    if (!isDictionary()) v_ = Dictionary{};
    (*asDictionary())[key] = std::move(value);
    return *this;
}

Value& Value::append(Value value) {
    if (!isArray()) v_ = Array{};
    asArray()->push_back(std::move(value));
    return *this;
}

// Only integer against real is converted, by turning the integer into a double. Other pairs need
// the same stored type, so true is not equal to 1. Int and UInt need no case of their own because
// their ranges never overlap.
bool operator==(const Value& a, const Value& b) {
    // Integers and reals compare by value, as the phone's numbers do (1 == 1.0).
    if (a.type() == Value::Type::UInt && b.type() == Value::Type::Double)
        return static_cast<double>(*a.asUInt()) == *b.asDouble();
    if (a.type() == Value::Type::Double && b.type() == Value::Type::UInt)
        return *a.asDouble() == static_cast<double>(*b.asUInt());
    if (a.type() == Value::Type::Int && b.type() == Value::Type::Double)
        return static_cast<double>(*a.asInt()) == *b.asDouble();
    if (a.type() == Value::Type::Double && b.type() == Value::Type::Int)
        return *a.asDouble() == static_cast<double>(*b.asInt());
    return a.v_ == b.v_;
}

}  // namespace platform
