#pragma once
// Between nlohmann::json and Value.
//
// toJson maps dates to seconds since 1970 and bytes to base64 text (what the web service
// expects); shared objects become null. The "tagged" form keeps dates and bytes exact
// ({"$date": seconds}, {"$data": base64}) for files we read back ourselves (user defaults).
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Value.h"

namespace platform::json {

nlohmann::json toJson(const Value& v);
Value fromJson(const nlohmann::json& j);
nlohmann::json toTaggedJson(const Value& v);
Value fromTaggedJson(const nlohmann::json& j);

// Nesting beyond this is refused: the conversions into values recurse once per level.
inline constexpr int kMaxDepth = 512;

// Text in, a JSON document out; nullopt and an error text on malformed or too deeply nested
// input. Every reader of outside JSON (answers, stored files) goes through this.
std::optional<nlohmann::json> parseDocument(const std::string& text, std::string* error = nullptr);
// Text in, Value out; nullopt and an error text on malformed input.
std::optional<Value> parse(const std::string& text, std::string* error = nullptr);
std::string dump(const Value& v, int indent = -1);

}  // namespace platform::json
