/*
 * Converts between Value trees and nlohmann documents by recursing once per level, with one pair
 * of functions serving both the plain and the tagged form. Text comes in through parseDocument,
 * which limits the depth before the recursion back into values starts. Text goes out through dump,
 * which uses the plain form, so dates and bytes written that way come back as numbers and strings.
 */
#include "platform/Json.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/Base64.h"

namespace platform::json {

namespace {

nlohmann::json convert(const Value& v, bool tagged) {
    switch (v.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return *v.asBool();
    case Value::Type::Int: return *v.asInt();
    case Value::Type::UInt: return *v.asUInt();
    case Value::Type::Double: {
        double d = *v.asDouble();
        if (!std::isfinite(d)) return nullptr;  // JSON has no NaN or infinity
        return d;
    }
    case Value::Type::String: return *v.asString();
    case Value::Type::Date:
        // The nested braces make an object with one entry, the shape convertBack looks for.
        if (tagged) return nlohmann::json{{"$date", v.asDate()->secondsSince1970}};
        return v.asDate()->secondsSince1970;
    case Value::Type::Bytes:
        if (tagged) return nlohmann::json{{"$data", base64::encode(*v.asBytes())}};
        return base64::encode(*v.asBytes());
    case Value::Type::Array: {
        nlohmann::json a = nlohmann::json::array();
        for (const Value& e : *v.asArray()) a.push_back(convert(e, tagged));
        return a;
    }
    case Value::Type::Dictionary: {
        nlohmann::json o = nlohmann::json::object();
        for (const auto& [k, e] : *v.asDictionary()) o[k] = convert(e, tagged);
        return o;
    }
    // A shared object has no JSON form; its key or array place stays, holding null.
    case Value::Type::Object: return nullptr;
    }
    return nullptr;
}

Value convertBack(const nlohmann::json& j, bool tagged) {
    switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: return {};
    case nlohmann::json::value_t::boolean: return j.get<bool>();
    case nlohmann::json::value_t::number_integer: return j.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        // 5 comes back as Int, 18446744073709551615 as UInt.
        return Value(j.get<std::uint64_t>());  // Int, or UInt beyond the int64 range
    }
    case nlohmann::json::value_t::number_float: return j.get<double>();
    case nlohmann::json::value_t::string: return j.get<std::string>();
    case nlohmann::json::value_t::binary: {
        const auto& b = j.get_binary();
        return Bytes(b.begin(), b.end());
    }
    case nlohmann::json::value_t::array: {
        Array a;
        a.reserve(j.size());
        for (const auto& e : j) a.push_back(convertBack(e, tagged));
        return a;
    }
    case nlohmann::json::value_t::object: {
        // Only an object with a single entry can be a tag. One whose value has the wrong type, or
        // whose base64 does not decode, stays an ordinary dictionary.
        if (tagged && j.size() == 1) {
            auto it = j.begin();
            if (it.key() == "$date" && it->is_number()) return Date{it->get<double>()};
            if (it.key() == "$data" && it->is_string())
                if (auto b = base64::decodeBytes(it->get<std::string>())) return *b;
        }
        Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d.emplace(it.key(), convertBack(it.value(), tagged));
        return d;
    }
    }
    return {};
}

}  // namespace

nlohmann::json toJson(const Value& v) { return convert(v, false); }
Value fromJson(const nlohmann::json& j) { return convertBack(j, false); }
nlohmann::json toTaggedJson(const Value& v) { return convert(v, true); }
Value fromTaggedJson(const nlohmann::json& j) { return convertBack(j, true); }

std::optional<nlohmann::json> parseDocument(const std::string& text, std::string* error) {
    // Deeply nested input must not exhaust the stack of a recursive conversion; what lies deeper
    // than the limit is not even kept while parsing.
    int maxDepth = 0;
    // The parser calls this for each event, with depth 0 for the outermost container. Answering
    // false drops that element but parsing goes on, so maxDepth still records how deep the text
    // went.
    auto guard = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if (event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start)
            maxDepth = std::max(maxDepth, depth);
        return depth <= kMaxDepth + 1;
    };
    nlohmann::json j = nlohmann::json::parse(text, guard, false);
    // Checked first, because a document that lost its deep parts may otherwise look valid. With
    // the limit at 512, 513 containers inside one another pass and 514 are refused.
    if (maxDepth > kMaxDepth) {
        if (error) *error = "JSON nested too deeply";
        return std::nullopt;
    }
    // Exceptions are switched off in the parse call, so malformed text arrives as a discarded
    // value.
    if (j.is_discarded()) {
        if (error) *error = "malformed JSON";
        return std::nullopt;
    }
    return j;
}

std::optional<Value> parse(const std::string& text, std::string* error) {
    auto j = parseDocument(text, error);
    if (!j) return std::nullopt;
    // The plain form: an object holding only "$date" stays a dictionary here.
    return fromJson(*j);
}

std::string dump(const Value& v, int indent) {
    // Invalid UTF-8 in a string is written as the replacement character instead of throwing. A
    // negative indent gives a single line.
    return toJson(v).dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform::json
