#pragma once
// The enum names a style sheet accepts as arguments, with the platform's values.
#include <cstdint>
#include <map>
#include <string>

class KVStyleSheetEnumLoader {
public:
    static std::map<std::string, std::int64_t> loadSupportedEnums();
};
