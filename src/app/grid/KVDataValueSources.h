#pragma once
// Reading a live value by the name the cell catalogue gives ("selector"): a property of the
// ride being recorded, or of a framework module found by its class name. The catalogue names
// properties as text, so these tables stand where the phone read properties by name at run
// time. Unknown names answer nothing.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class KVSession;
class KVModule;

class KVDataValueSources {
public:
    // A numeric property of the ride ("distanceInMeter", "upwardInMeter", "calories", ...).
    static std::optional<float> sessionValueForKey(KVSession& ride, std::string_view key);
    // A property of the module whose class is moduleName ("KVSpeedModule", "currentSpeed").
    static std::optional<float> moduleValueForKey(const std::shared_ptr<KVModule>& module,
                                                  std::string_view moduleName, std::string_view key);
    // The names each table knows (tests check the catalogue against them).
    static std::vector<std::string_view> sessionKeys();
    static bool knowsModuleKey(std::string_view moduleName, std::string_view key);
};
