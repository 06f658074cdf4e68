/*
 * Finds functions that read a number by property name, using one table for the ride and one for
 * pairs of module class and property. A caller can keep the reader and apply it to the live object
 * on each update, or use the value functions, which look up and read in one call. A null reader
 * means an unknown name, while an empty result from a module reader means that the object is of
 * another class.
 */
#include "app/grid/KVDataValueSources.h"

#include <string>

#include "framework/core/KVModule.h"
#include "framework/elevation/KVElevationModule.h"
#include "framework/sensors/KVCadenceModule.h"
#include "framework/analysis/KVFGradeModule.h"
#include "framework/sensors/KVHeartrateModule.h"
#include "framework/records/KVSession.h"
#include "framework/speed/KVSpeedModule.h"

namespace {

struct SessionKey {
    std::string_view key;
    KVDataValueSources::SessionReader read;
};

// One token gives both the key's text and the getter called, so renaming a getter also renames the
// key that the catalogue must use. The lambda captures nothing and therefore converts to a plain
// function pointer.
#define KV_SESSION_KEY(name) {#name, [](KVSession& s) { return static_cast<float>(s.name()); }}
const SessionKey kSessionKeys[] = {
    KV_SESSION_KEY(durationInMilliseconds),
    KV_SESSION_KEY(distanceInMeter),
    KV_SESSION_KEY(curSpeedInMeterPerSecond),
    KV_SESSION_KEY(curPaceInSecondsPerMeter),
    KV_SESSION_KEY(maxSpeedInMeterPerSecond),
    KV_SESSION_KEY(avgSpeedInMeterPerSecond),
    KV_SESSION_KEY(pauseInMilliseconds),
    KV_SESSION_KEY(avgHeartRate),
    KV_SESSION_KEY(maxHeartRate),
    KV_SESSION_KEY(avgCadence),
    KV_SESSION_KEY(maxCadence),
    KV_SESSION_KEY(heartrate),
    KV_SESSION_KEY(cadence),
    KV_SESSION_KEY(totalCrankRevolutions),
    KV_SESSION_KEY(pedalDurationInMilliseconds),
    KV_SESSION_KEY(stepCount),
    KV_SESSION_KEY(curStepFrequencyInStepsPerMinute),
    KV_SESSION_KEY(avgStepFrequencyInStepsPerMinute),
    KV_SESSION_KEY(maxStepFrequencyInStepsPerMinute),
    KV_SESSION_KEY(elevationGain),
    KV_SESSION_KEY(elevationLoss),
    KV_SESSION_KEY(upwardInMeter),
    KV_SESSION_KEY(downwardInMeter),
    KV_SESSION_KEY(temperature),
    {"calories", [](KVSession& s) { return s.caloriesForCurrentUser(); }},
};
#undef KV_SESSION_KEY

// Takes the class out of a pointer to a const getter without parameters; other signatures do not
// compile. A getter inherited from a base yields that base, not the class it was named through.
template <class T>
struct MemberClass;
template <class R, class M>
struct MemberClass<R (M::*)() const> {
    using type = M;
};

struct ModuleKey {
    std::string_view module;
    std::string_view key;
    KVDataValueSources::ModuleReader read;
};

// Each getter gets its own instance of this function, so the table can hold plain pointers of one
// type.
template <auto Getter>
std::optional<float> readModule(KVModule& module) {
    using M = typename MemberClass<decltype(Getter)>::type;
    // The reader accepts any module, so the class is checked before the getter is called on it.
    auto* typed = dynamic_cast<M*>(&module);
    if (!typed) return std::nullopt;
    return static_cast<float>((typed->*Getter)());
}

// Takes the class name from the getter itself, so the name in the table and the class that
// readModule casts to cannot differ.
template <auto Getter>
ModuleKey moduleKey(std::string_view key) {
    using M = typename MemberClass<decltype(Getter)>::type;
    return {M::moduleClassName(), key, &readModule<Getter>};
}

const std::vector<ModuleKey>& moduleKeys() {
    // Built on the first call, so it does not depend on the order in which static objects of other
    // sources are initialised.
    static const std::vector<ModuleKey> keys{
        moduleKey<&KVSpeedModule::currentSpeed>("currentSpeed"),
        moduleKey<&KVElevationModule::currentElevation>("currentElevation"),
        moduleKey<&KVHeartrateModule::currentHeartrate>("currentHeartrate"),
        moduleKey<&KVCadenceModule::currentCadence>("currentCadence"),
        moduleKey<&KVFGradeModule::currentGrade>("currentGrade"),
        moduleKey<&KVFGradeModule::currentRateOfClimb>("currentRateOfClimb"),
    };
    return keys;
}

}  // namespace

// The match is exact, including case.
KVDataValueSources::SessionReader KVDataValueSources::sessionReaderForKey(std::string_view key) {
    for (const auto& k : kSessionKeys)
        if (k.key == key) return k.read;
    return nullptr;
}

// An unknown name gives no value, which a caller can tell from a property that reads 0.
std::optional<float> KVDataValueSources::sessionValueForKey(KVSession& ride, std::string_view key) {
    if (auto read = sessionReaderForKey(key)) return read(ride);
    return std::nullopt;
}

KVDataValueSources::ModuleReader KVDataValueSources::moduleReaderForKey(std::string_view moduleName,
                                                                        std::string_view key) {
    for (const auto& k : moduleKeys())
        if (k.module == moduleName && k.key == key) return k.read;
    return nullptr;
}

// A null module, an unknown pair and a module of another class all give the same empty result.
std::optional<float> KVDataValueSources::moduleValueForKey(const std::shared_ptr<KVModule>& module,
                                                           std::string_view moduleName, std::string_view key) {
    if (!module) return std::nullopt;
    if (auto read = moduleReaderForKey(moduleName, key)) return read(*module);
    return std::nullopt;
}

// The views point at string literals, so they stay valid after the vector is gone.
std::vector<std::string_view> KVDataValueSources::sessionKeys() {
    std::vector<std::string_view> keys;
    for (const auto& k : kSessionKeys) keys.push_back(k.key);
    return keys;
}

// Needs no module object, only the two names.
bool KVDataValueSources::knowsModuleKey(std::string_view moduleName, std::string_view key) {
    for (const auto& k : moduleKeys())
        if (k.module == moduleName && k.key == key) return true;
    return false;
}
