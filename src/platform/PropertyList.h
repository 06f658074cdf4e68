#pragma once
// The phone's XML property lists <-> Value: dict, array, string, integer, real, true, false,
// date (UTC, "2012-03-04T05:06:07Z"), data (base64).
//
//   std::string error;
//   auto v = PropertyList::readFile(path, &error);   // nullopt and a reason on malformed input
//   PropertyList::writeFile(path, Dictionary{{"setDataViews", grid}});   // atomic
//
// Property lists have no null and no live objects: writing skips such dictionary entries and
// array elements. A root that is itself null or an object fails.
#include <optional>
#include <string>

#include "platform/Value.h"

namespace platform {

class PropertyList {
public:
    static std::optional<Value> parse(const std::string& xml, std::string* error = nullptr);
    static std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);
    static std::optional<std::string> serialize(const Value& root, std::string* error = nullptr);
    static bool writeFile(const std::string& path, const Value& root, std::string* error = nullptr);
};

}  // namespace platform
