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

// Text in, Value out; nullopt and an error text on malformed input.
std::optional<Value> parse(const std::string& text, std::string* error = nullptr);
std::string dump(const Value& v, int indent = -1);

}  // namespace platform::json
