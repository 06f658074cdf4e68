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
    using SessionReader = float (*)(KVSession&);
    // The reader of that ride property, or null: looked up once, when a cell is set up.
    static SessionReader sessionReaderForKey(std::string_view key);
    // A numeric property of the ride ("distanceInMeter", "upwardInMeter", "calories", ...).
    static std::optional<float> sessionValueForKey(KVSession& ride, std::string_view key);
    // The reader of a module property: the value, or none when the module is not of that class.
    // Null for an unknown pair; looked up once, when a cell is set up.
    using ModuleReader = std::optional<float> (*)(KVModule&);
    static ModuleReader moduleReaderForKey(std::string_view moduleName, std::string_view key);
    // A property of the module whose class is moduleName ("KVSpeedModule", "currentSpeed").
    static std::optional<float> moduleValueForKey(const std::shared_ptr<KVModule>& module,
                                                  std::string_view moduleName, std::string_view key);
    // The names each table knows (tests check the catalogue against them).
    static std::vector<std::string_view> sessionKeys();
    static bool knowsModuleKey(std::string_view moduleName, std::string_view key);
};
