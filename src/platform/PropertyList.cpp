/*
 * Converts between property list XML and Value trees. Reading loads the text with pugixml, unwraps
 * the plist element and descends through read, which calls one small parser per scalar kind; a
 * Failure thrown at whatever depth is caught in parse and becomes nullopt with its reason. Writing
 * goes the other way: serialize checks the root, write builds the pugixml tree recursively, and
 * the result is saved as text. The two file functions add only file access around these, and no
 * state is kept between calls.
 */
#include "platform/PropertyList.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pugixml.hpp>
#include <sstream>

#include "platform/Base64.h"
#include "platform/Files.h"

namespace platform {

namespace {

// Bounds the recursion of read, so that deeply nested input ends in an error rather than an
// exhausted stack. The root is depth 0, so an element at depth 512 is still read and one at 513 is
// refused.
constexpr int kMaxDepth = 512;

struct Failure {
    std::string what;
};

// Joins all text and CDATA children, because a CDATA section or a comment in the middle splits the
// text into several nodes. Child elements are passed over.
std::string text(const pugi::xml_node& n) {
    std::string s;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
    return s;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Tries the signed type first, so the unsigned one is used only above its range:
// 9223372036854775807 gives an Int, 9223372036854775808 a UInt. Both attempts must consume the
// whole text, so "12x" and empty text throw.
Value parseInteger(const std::string& raw) {
    std::string s = trim(raw);
    const char* b = s.c_str();
    const char* e = s.c_str() + s.size();
    // from_chars accepts a leading minus but no plus.
    if (*b == '+') ++b;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec == std::errc() && p == e && b != e) return v;
    std::uint64_t u = 0;  // 64-bit identifiers beyond the signed range
    auto [pu, ecu] = std::from_chars(b, e, u);
    if (ecu == std::errc() && pu == e && b != e) return u;
    throw Failure{"bad integer \"" + s + "\""};
}

// The spellings of nan and the infinities include those formatReal writes, so such values survive
// a round trip. For the rest strtod must reach the end of the text, or it is refused.
double parseReal(const std::string& raw) {
    std::string s = trim(raw);
    if (s == "nan") return std::nan("");
    if (s == "+infinity" || s == "inf" || s == "+inf" || s == "infinity") return HUGE_VAL;
    if (s == "-infinity" || s == "-inf") return -HUGE_VAL;
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size()) throw Failure{"bad real \"" + s + "\""};
    return d;
}

Date parseDate(const std::string& raw) {
    std::string s = trim(raw);
    int Y, M, D, h, m;
    double sec;
    char z = 0;
    int used = 0;
    // The %n is not counted among the seven conversions; it records how far the scan got, so text
    // after the Z is refused. Seconds may have a fraction, and 60 is let through for a leap
    // second.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%c%n", &Y, &M, &D, &h, &m, &sec, &z, &used) != 7 ||
        z != 'Z' || used != static_cast<int>(s.size()) || M < 1 || M > 12 || D < 1 || D > 31 || h < 0 || h > 23 || m < 0 ||
        m > 59 || sec < 0 || sec >= 61)
        throw Failure{"bad date \"" + s + "\""};
    std::tm tm{};
    tm.tm_year = Y - 1900;
    tm.tm_mon = M - 1;
    tm.tm_mday = D;
    tm.tm_hour = h;
    tm.tm_min = m;
    // tm holds whole seconds only, so the seconds are added after timegm: 1970-01-02T00:00:01.5Z
    // gives 86400 + 1.5 = 86401.5.
    tm.tm_sec = 0;
    return Date{static_cast<double>(timegm(&tm)) + sec};
}

Value read(const pugi::xml_node& n, int depth) {
    if (depth > kMaxDepth) throw Failure{"nested too deeply"};
    std::string name = n.name();
    if (name == "dict") {
        Dictionary d;
        pugi::xml_node c = n.first_child();
        auto nextElement = [](pugi::xml_node x) {
            while (x && x.type() != pugi::node_element) x = x.next_sibling();
            return x;
        };
        // Each round consumes a key and the element after it, skipping stray text between them. A
        // key given twice keeps its last value.
        for (c = nextElement(c); c; c = nextElement(c.next_sibling())) {
            if (std::strcmp(c.name(), "key") != 0) throw Failure{std::string("expected <key> in <dict>, found <") + c.name() + ">"};
            std::string key = text(c);
            pugi::xml_node value = nextElement(c.next_sibling());
            if (!value) throw Failure{"key \"" + key + "\" has no value"};
            d[key] = read(value, depth + 1);
            // Moves onto the value, so that the loop's step lands on the next key and does not
            // take the value for one.
            c = value;
        }
        return d;
    }
    if (name == "array") {
        Array a;
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) a.push_back(read(c, depth + 1));
        return a;
    }
    // Strings are not trimmed, unlike numbers and dates: their blanks are content.
    if (name == "string") return text(n);
    if (name == "integer") return parseInteger(text(n));
    if (name == "real") return parseReal(text(n));
    if (name == "true") return true;
    if (name == "false") return false;
    if (name == "date") return parseDate(text(n));
    if (name == "data") {
        auto b = base64::decodeBytes(text(n));
        if (!b) throw Failure{"bad base64 in <data>"};
        return *b;
    }
    throw Failure{"unknown element <" + name + ">"};
}

std::string formatDate(const Date& d) {
    // Rounds down, not toward zero, so times before 1970 fall in the right second: -0.5 becomes
    // -1, written 1969-12-31T23:59:59Z. The fraction is lost.
    std::time_t t = static_cast<std::time_t>(std::floor(d.secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string formatReal(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "+infinity" : "-infinity";
    char buf[64];
    // Gives the shortest digits that read back as the same double (0.1 stays "0.1"), whatever the
    // locale. It writes no terminating null, hence the length taken from r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

bool storable(const Value& v) { return !v.isNull() && !v.isObject(); }

void write(pugi::xml_node parent, const Value& v) {
    switch (v.type()) {
    case Value::Type::Dictionary: {
        pugi::xml_node d = parent.append_child("dict");
        for (const auto& [k, e] : *v.asDictionary()) {
            // Tested before the key is written: a key without its value would make read refuse the
            // file or pair it wrongly.
            if (!storable(e)) continue;
            d.append_child("key").text().set(k.c_str());
            write(d, e);
        }
        break;
    }
    case Value::Type::Array: {
        pugi::xml_node a = parent.append_child("array");
        for (const Value& e : *v.asArray())
            if (storable(e)) write(a, e);
        break;
    }
    case Value::Type::String: parent.append_child("string").text().set(v.asString()->c_str()); break;
    case Value::Type::Int: parent.append_child("integer").text().set(std::to_string(*v.asInt()).c_str()); break;
    case Value::Type::UInt: parent.append_child("integer").text().set(std::to_string(*v.asUInt()).c_str()); break;
    case Value::Type::Double: parent.append_child("real").text().set(formatReal(*v.asDouble()).c_str()); break;
    case Value::Type::Bool: parent.append_child(*v.asBool() ? "true" : "false"); break;
    case Value::Type::Date: parent.append_child("date").text().set(formatDate(*v.asDate()).c_str()); break;
    case Value::Type::Bytes: parent.append_child("data").text().set(base64::encode(*v.asBytes()).c_str()); break;
    // Callers filter these with storable first, so nothing is written for them here.
    case Value::Type::Null:
    case Value::Type::Object: break;
    }
}

}  // namespace

std::optional<Value> PropertyList::parse(const std::string& xml, std::string* error) {
    pugi::xml_document doc;
    // The extra flag keeps blank text when it is an element's only child, so a string of spaces
    // stays intact, while the indentation between elements is still dropped.
    pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) {
        if (error) *error = std::string("malformed XML at offset ") + std::to_string(r.offset) + ": " + r.description();
        return std::nullopt;
    }
    pugi::xml_node root = doc.document_element();
    // The plist wrapper is optional: any other document element is itself taken as the root value.
    if (root && std::strcmp(root.name(), "plist") == 0) {
        pugi::xml_node inner;
        for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) {
                if (inner) {
                    if (error) *error = "more than one root object in <plist>";
                    return std::nullopt;
                }
                inner = c;
            }
        root = inner;
    }
    // Reached when the plist element has no element inside.
    if (!root) {
        if (error) *error = "empty property list";
        return std::nullopt;
    }
    try {
        return read(root, 0);
    } catch (const Failure& f) {
        if (error) *error = f.what;
        return std::nullopt;
    }
}

std::optional<Value> PropertyList::readFile(const std::string& path, std::string* error) {
    auto data = files::read(path, error);
    if (!data) return std::nullopt;
    auto v = parse(*data, error);
    // Only parse errors get the path put in front; a failed read returned above with its own
    // message.
    if (!v && error) *error = path + ": " + *error;
    return v;
}

std::optional<std::string> PropertyList::serialize(const Value& root, std::string* error) {
    // Checked here because write would emit nothing for such a root and leave an empty plist,
    // which parse refuses.
    if (!storable(root)) {
        if (error) *error = "a property list cannot hold null or a live object";
        return std::nullopt;
    }
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node plist = doc.append_child("plist");
    plist.append_attribute("version") = "1.0";
    write(plist, root);
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool PropertyList::writeFile(const std::string& path, const Value& root, std::string* error) {
    auto xml = serialize(root, error);
    // When serialize fails the write is not attempted, so an existing file stays as it was.
    return xml && files::writeAtomically(path, *xml, error);
}

}  // namespace platform
