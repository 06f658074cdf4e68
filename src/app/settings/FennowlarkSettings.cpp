/*
 * Keeps the app's settings in fields and moves them between those fields, the user defaults, the
 * secret store, cloud values and the server's answer. Two setting lists are expanded by macros,
 * once into a table of type-converting accessors and once into the getters and setters, so code
 * that knows a setting only by name goes through the table. Setters change the field alone; a
 * value outlives the process only after store or saveToUserDefaults has written it. The
 * constructor fixes the start order: register defaults, rescue an old password, load, upgrade,
 * load again, save, then listen for changes. Numbers and flags are accessed atomically, while
 * texts and dictionaries share one mutex.
 */
#include "app/settings/FennowlarkSettings.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <type_traits>

#include "app/database/DBModule.h"
#include "app/database/DBVersionCheck.h"
#include "framework/common/KVHelper.h"
#include "platform/Bundle.h"
#include "platform/MainLoop.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/location/LocationManager.h"

using platform::Dictionary;
using platform::Value;

namespace {

// Settings that are configuration or secrets, never user-defaults entries.
constexpr const char* kNotStored = "elevationTileServerBaseUrl";
// Serves both as the setting's name in the accessor table and as its key in the secret store.
// Loading and storing branch on it, so the password takes neither of the ordinary defaults paths.
constexpr const char* kSecret = FennowlarkSettings::kTwitterPasswordSecret;

// Conversions between a setting's type and a stored value, in the manner of key-value access:
// numbers convert between each other; a value of the wrong kind leaves the setting alone.
Value toValue(std::int32_t v) { return Value(v); }
// Widening to double loses nothing, so a float that is stored and read back through fromValue is
// the same float again.
Value toValue(float v) { return Value(static_cast<double>(v)); }
Value toValue(bool v) { return Value(v); }
Value toValue(std::uint64_t v) { return Value(v); }
Value toValue(const std::string& v) { return Value(v); }
Value toValue(const Dictionary& v) { return Value(v); }

// A text counts as a number when it can be parsed: NaN is passed as the fallback, so getting NaN
// back means the parse failed. With a fallback of 0, an unreadable text could not be told from a
// real "0".
bool readsAsNumber(const Value& v) {
    if (v.isNumber()) return true;
    if (!v.isString()) return false;
    return !std::isnan(v.toDouble(std::nan("")));
}

// Out-of-range numbers are clamped instead of wrapping: 3000000000 becomes 2147483647, where a
// bare cast would give a negative setting. When false is returned, out is untouched.
bool fromValue(const Value& v, std::int32_t& out) {
    if (!readsAsNumber(v)) return false;
    std::int64_t i = v.toInt();
    if (i > std::numeric_limits<std::int32_t>::max()) i = std::numeric_limits<std::int32_t>::max();
    if (i < std::numeric_limits<std::int32_t>::min()) i = std::numeric_limits<std::int32_t>::min();
    out = static_cast<std::int32_t>(i);
    return true;
}
bool fromValue(const Value& v, float& out) {
    if (!readsAsNumber(v)) return false;
    out = static_cast<float>(v.toDouble());
    return true;
}
// Unlike the numeric overloads this takes any text, parseable or not, and leaves its meaning to
// toBool.
bool fromValue(const Value& v, bool& out) {
    if (!v.isNumber() && !v.isString()) return false;
    out = v.toBool();
    return true;
}
bool fromValue(const Value& v, std::uint64_t& out) {
    if (!readsAsNumber(v)) return false;
    out = v.toUInt();
    return true;
}
// A number is accepted and becomes its text form, so an identifier that was stored as a number
// still loads into a text setting.
bool fromValue(const Value& v, std::string& out) {
    if (!v.isString() && !v.isNumber()) return false;
    out = v.toString();
    return true;
}
// The kind is tested first because the pointer from asDictionary is dereferenced without a check
// of its own.
bool fromValue(const Value& v, Dictionary& out) {
    if (!v.isDictionary()) return false;
    out = *v.asDictionary();
    return true;
}

// One setting seen without its type. get wraps the field in a Value; set converts and reports
// false, with the setting unchanged, when the value is of the wrong kind. registered marks the
// settings whose initial field value is handed to the user defaults as their default.
struct Accessor {
    std::function<Value(const FennowlarkSettings&)> get;
    std::function<bool(FennowlarkSettings&, const Value&)> set;
    bool registered;
};

// Declaration order, as loading and saving walk it.
const std::vector<std::pair<std::string, Accessor>>& accessors() {
    // Built once on first use and never freed, so it stays usable even while other statics are
    // being destroyed. The vector must not change afterwards, since the index in accessor() keeps
    // pointers to its elements.
    static const auto* table = [] {
        auto* t = new std::vector<std::pair<std::string, Accessor>>();
// The value is converted into a temporary first, and the setter runs only if that worked. Going
// through the public setter keeps the atomic or locked write of storeSetting.
#define FN_ACCESSOR(Type, name, Name, def, registered)                                  \
    t->emplace_back(#name, Accessor{[](const FennowlarkSettings& s) { return toValue(s.name()); }, \
                                    [](FennowlarkSettings& s, const Value& v) {          \
                                        Type x{};                                        \
                                        if (!fromValue(v, x)) return false;              \
                                        s.set##Name(std::move(x));                       \
                                        return true;                                     \
                                    },                                                   \
                                    registered});
        // The framework's settings come before the app's, and loading and saving follow that
        // order.
        KV_FRAMEWORK_SETTINGS(FN_ACCESSOR)
        FN_APP_SETTINGS(FN_ACCESSOR)
#undef FN_ACCESSOR
        return t;
    }();
    return *table;
}

// Finds a setting by name through a map built once over the table; an unknown name gives nullptr,
// which callers must test.
const Accessor* accessor(const std::string& name) {
    static const auto* index = [] {
        auto* m = new std::map<std::string, const Accessor*>();
        for (const auto& [n, a] : accessors()) (*m)[n] = &a;
        return m;
    }();
    auto it = index->find(name);
    return it == index->end() ? nullptr : it->second;
}

}  // namespace

namespace {

// Numbers and flags are read at every position (units, the coach's checks): an atomic access of
// the field itself, not a lock that nothing contends. Texts and dictionaries keep the lock.
template <class T>
T loadSetting(const T& field, std::mutex& mutex) {
    if constexpr (std::is_arithmetic_v<T>) {
        // atomic_ref needs a non-const object, hence the const_cast; the field is only read here.
        // The acquire load pairs with the release store in storeSetting.
        return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
    } else {
        // The copy is made while the lock is held. Handing out a reference instead would let a
        // reader see a text that another thread is replacing.
        std::lock_guard<std::mutex> lock(mutex);
        return field;
    }
}

// value is taken by copy so that the locked part is just a move, with no text or dictionary being
// copied under the mutex.
template <class T>
void storeSetting(T& field, T value, std::mutex& mutex) {
    if constexpr (std::is_arithmetic_v<T>) {
        std::atomic_ref<T>(field).store(value, std::memory_order_release);
    } else {
        std::lock_guard<std::mutex> lock(mutex);
        field = std::move(value);
    }
}

}  // namespace

// Getters return copies and setters neither persist nor post anything. Code that changes a setting
// through its setter still has to have it saved.
#define FN_DEFINE_SETTING(Type, name, Name, def, registered)                                     \
    Type FennowlarkSettings::name() const { return loadSetting(name##_, mutex_); }               \
    void FennowlarkSettings::set##Name(Type value) { storeSetting(name##_, std::move(value), mutex_); }
KV_FRAMEWORK_SETTINGS(FN_DEFINE_SETTING)
FN_APP_SETTINGS(FN_DEFINE_SETTING)
#undef FN_DEFINE_SETTING

FennowlarkSettings::FennowlarkSettings() : FennowlarkSettings(Options{}) {}

// Each option replaces something otherwise taken from the platform: the stores, languages, units,
// version check or compass test. ranBefore must be read before the save further down, because that
// save writes "isMetric" and would make a first start look like a later one.
FennowlarkSettings::FennowlarkSettings(Options o)
    : defaults_(o.defaults ? *o.defaults : platform::UserDefaults::standard()),
      secrets_(o.secrets ? *o.secrets : platform::SecretStore::standard()) {
    // An earlier start wrote "isMetric"; only then do the upgrades run.
    const bool ranBefore = defaults_.hasKey("isMetric");

    std::vector<std::string> languages =
        o.preferredLanguages.empty() ? platform::Bundle::preferredLanguages() : o.preferredLanguages;
    const std::string firstLanguage = languages.empty() ? std::string() : languages.front();
    const bool metric = o.localeUsesMetric ? *o.localeUsesMetric : KVHelper::currentLocaleUsesMetric();

    // This has to run before anything is loaded, or stored values would be registered as defaults.
    // registered_ is kept as a member because store() consults it when a text is cleared.
    for (const auto& [name, a] : accessors())
        if (a.registered) registered_[name] = a.get(*this);  // the fields hold the table defaults
    // These three depend on the device, so they replace the table's values before registration.
    // With first language "de" the voice id is 1; with "en", or with no language at all, it is 0.
    registered_["isMetric"] = metric;
    registered_["isCelsius"] = metric;
    registered_["vfbVoiceId"] = firstLanguage == "de" ? 1 : 0;
    defaults_.registerDefaults(registered_);
    defaults_.synchronize();

    // A password a former version kept among the defaults moves to the secret store; the old
    // copy goes only once the password is safe there (or a newer one is), else it would be lost.
    if (defaults_.hasKey(kSecret)) {
        const std::string old = defaults_.stringForKey(kSecret);
        // The tests run left to right and stop at the first that holds: an empty copy is dropped,
        // a password already in the secret store wins over the old copy, and otherwise the old one
        // is moved. If that move fails, the copy stays and loadFromUserDefaults falls back to it.
        if (old.empty() || secrets_.get(kSecret) || secrets_.set(kSecret, old)) defaults_.remove(kSecret);
    }

    loadFromUserDefaults();

    if (ranBefore) {
        // The check writes "version" after each step that succeeded, so a failed step is tried
        // again at the next start; marking the installation current here would skip it for good.
        if (o.versionCheck) {
            // A supplied check takes the place of the database one. With neither a check nor a
            // global database no upgrade runs in this start.
            o.versionCheck(defaults_);
        } else if (auto db = DBModule::globalDBModule()) {
            DBVersionCheck::checkVersion(defaults_, *db);
        }
        loadFromUserDefaults();  // the upgrades may have changed stored settings
    } else {
        // A first start has no old data to upgrade, so it is marked current and later starts do
        // not run steps meant for older installations.
        DBVersionCheck::markCurrent(defaults_);
    }
    defaults_.synchronize();

    bool heading = false;
    if (o.headingAvailable) {
        heading = o.headingAvailable();
    } else if (auto manager = platform::LocationManager::create()) {
        heading = manager->headingAvailable();
    }
    // Without a compass, or without a location manager to ask, the GPS compass is forced on over
    // the loaded choice, and the save below makes that permanent. With a compass the loaded choice
    // stands.
    if (!heading) setUseGPSCompass(true);

    saveToUserDefaults();
    // Listening starts last, so a change message cannot be handled while the settings are still
    // being loaded and upgraded.
    if (o.observeChanges) registerNotifications();
}

FennowlarkSettings::~FennowlarkSettings() = default;

// Copies stored values into the fields and can be called repeatedly, as the constructor does
// around the upgrades. A setting with no value, or with one of the wrong kind, keeps what its
// field holds.
void FennowlarkSettings::loadFromUserDefaults() {
    for (const auto& [name, a] : accessors()) {
        if (name == kNotStored) continue;
        if (name == kSecret) {
            if (auto p = secrets_.get(kSecret))
                setTwitterPassword(*p);
            else if (defaults_.hasKey(kSecret))  // a former version's copy that could not be moved yet
                setTwitterPassword(defaults_.stringForKey(kSecret));
            continue;
        }
        Value v = defaults_.objectForKey(name);
        if (!v.isNull()) a.set(*this, v);
    }
}

// Writes one setting to where it belongs but does not synchronize; that is left to the caller, so
// that many writes can share one synchronize.
void FennowlarkSettings::store(const std::string& name, const Value& value) {
    if (name == kNotStored) return;
    if (name == kSecret) {
        // A cleared password is removed, or it would come back at the next start.
        const std::string p = value.toString();
        // Both branches report success, and the copy among the defaults is dropped only then.
        // After a failed write that copy remains the fallback at the next load.
        const bool kept = p.empty() ? secrets_.remove(kSecret) : secrets_.set(kSecret, p);
        if (kept && defaults_.hasKey(kSecret)) defaults_.remove(kSecret);
        return;
    }
    if (value.isString() && value.asString()->empty()) {
        // A cleared text is removed, or the old one would come back at the next start. One whose
        // registered default is a text of its own stays stored empty, or that default would.
        const auto registered = registered_.find(name);
        // A setting without a registered default counts as having none of its own, so clearing it
        // removes the entry.
        const bool ownDefault = registered != registered_.end() && !registered->second.toString().empty();
        if (ownDefault) defaults_.setObject(name, value);
        else if (defaults_.hasKey(name)) defaults_.remove(name);
        return;
    }
    defaults_.setObject(name, value);
}

// Works as a small transaction: the defaults entries go first, then the secrets, then the fields.
// A failure in either store puts the defaults entries back, returns false and leaves the fields as
// they were. why may be null for the defaults part and is passed on unchanged to the secret store.
bool FennowlarkSettings::forgetTwitterAccount(const std::vector<std::string>& alsoSecrets, std::string* why) {
    // The name first: should its write fail, it goes back, and no secret has been touched yet.
    std::vector<std::pair<std::string, Value>> kept;
    // Only keys that exist are remembered, so a rollback does not create entries that were not
    // there before.
    for (const char* key : {"twitterUsername", kSecret})
        if (defaults_.hasKey(key)) kept.emplace_back(key, defaults_.objectForKey(key));
    auto restore = [&] {
        for (const auto& [key, value] : kept) defaults_.setObject(key, value);
        if (!kept.empty()) defaults_.synchronize();
    };
    if (!kept.empty()) {
        for (const auto& entry : kept) defaults_.remove(entry.first);
        if (!defaults_.synchronize()) {
            if (why) *why = defaults_.lastError();
            restore();
            return false;
        }
    }
    // The caller's further secrets are removed in the same call as the password, so one result
    // decides whether to roll back.
    std::vector<std::string> secrets{kSecret};
    secrets.insert(secrets.end(), alsoSecrets.begin(), alsoSecrets.end());
    if (!secrets_.removeKeys(secrets, why)) {
        restore();
        return false;
    }
    // The fields are cleared only once both stores have let go. They must be cleared, though,
    // because saveToUserDefaults writes every field and would bring the account back.
    setTwitterUsername("");
    setTwitterPassword("");
    return true;
}

// Writes every setting, changed or not, and synchronizes once at the end.
void FennowlarkSettings::saveToUserDefaults() {
    for (const auto& [name, a] : accessors()) store(name, a.get(*this));
    defaults_.synchronize();
}

// An unknown name gives a null Value, which differs from a known setting that holds an empty text.
Value FennowlarkSettings::valueForKey(const std::string& name) const {
    const Accessor* a = accessor(name);
    return a ? a->get(*this) : Value();
}

// Changes the field only. False means either an unknown name or a value that cannot be converted;
// the two are not told apart.
bool FennowlarkSettings::setValueForKey(const std::string& name, const Value& value) {
    const Accessor* a = accessor(name);
    return a && a->set(*this, value);
}

// What gets stored is the setting read back, not the incoming value, so the defaults hold the
// converted form: 3000000000 for a 32-bit setting is stored as 2147483647. It neither posts nor
// synchronizes; after a batch, call synchronizeUserDefaults.
bool FennowlarkSettings::takeValueForKeyFromCloud(const std::string& name, const Value& value) {
    if (!setValueForKey(name, value)) return false;
    store(name, valueForKey(name));
    return true;
}

void FennowlarkSettings::synchronizeUserDefaults() { defaults_.synchronize(); }

// True also for the password and for the setting that is not stored, since both are in the table.
bool FennowlarkSettings::isSettingName(const std::string& name) { return accessor(name) != nullptr; }

// The handler holds a bare this, so the observer must not outlive the settings object.
void FennowlarkSettings::registerNotifications() {
    changeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        kAppSettingChanged, nullptr, [this](const platform::Notification& n) { settingsChanged(n); });
}

// Applies a message whose user info maps setting names to new values. Each accepted entry is
// stored in its converted form, as for cloud values. The unit notifications follow any accepted
// value, even one equal to the old.
void FennowlarkSettings::settingsChanged(const platform::Notification& n) {
    auto& center = platform::NotificationCenter::defaultCenter();
    if (const Dictionary* changes = n.userInfo.asDictionary()) {
        for (const auto& [name, value] : *changes) {
            // Only setting names belong in a change message; anything else is ignored.
            if (!setValueForKey(name, value)) continue;
            store(name, valueForKey(name));
            if (name == "isMetric")
                center.post(kNotifySettingsMetricChanged, this);
            else if (name == "isCelsius")
                center.post(kNotifySettingsTemperatureUnitChanged, this);
        }
    }
    // Reached even when the message carried no dictionary or no known name, so the two general
    // notifications follow every message. Listeners get the original user info, including entries
    // that were ignored.
    defaults_.synchronize();
    center.post(kNotifySettingsData, this, n.userInfo);
    center.post(kNotifyStoreSettingsToiCloudNotification, this);
}

void FennowlarkSettings::applyServerSettings(const Value& answer) {
    platform::MainLoop& loop = platform::MainLoop::main();
    // The main thread must take the direct path: posting to its own loop and waiting there would
    // block forever. For the same reason, a caller on another thread must not hold anything the
    // main thread is waiting for.
    if (loop.isMainThread()) {
        applyServerSettingsOnMain(answer);
    } else {
        // The answer arrives on the request queue; settings change only on the main thread.
        loop.postAndWait([this, answer] { applyServerSettingsOnMain(answer); });
    }
}

// Maps the server's fields to setters; several names differ, such as weatherCacheTimeout, which
// sets the weather refresh interval. Numbers are limited to their type, not to a sensible range.
void FennowlarkSettings::applyServerSettingsOnMain(const Value& a) {
    // A field that is missing, null or not a number leaves its setting alone.
    auto integer = [](const Value& v, auto set) {
        // Clamped before the cast for the same reason as in fromValue: an answer of 3000000000
        // sets 2147483647 rather than a negative number.
        if (readsAsNumber(v)) set(static_cast<std::int32_t>(std::clamp<std::int64_t>(v.toInt(), INT32_MIN, INT32_MAX)));
    };
    auto real = [](const Value& v, auto set) {
        if (readsAsNumber(v)) set(static_cast<float>(v.toDouble()));
    };
    auto truth = [](const Value& v, auto set) {
        if (v.isNumber() || v.isString()) set(v.toBool());
    };
    integer(a["gpsLostTimeout"], [this](std::int32_t v) { setGpsLostTimeout(v); });
    // Read as a whole number although the setting is a float, so it passes through the integer
    // clamp first.
    integer(a["maxGpsPositionAge"], [this](std::int32_t v) { setMaxGpsPositionAge(static_cast<float>(v)); });
    integer(a["maxValidGpsAccuracy"], [this](std::int32_t v) { setMaxValidGPSAccuracy(v); });
    integer(a["goodGpsAccuracy"], [this](std::int32_t v) { setGoodGPSAccuracy(v); });
    real(a["speedFilterForInvalidAcceleration"], [this](float v) { setSpeedFilterForInvalidAcceleration(v); });
    real(a["maxAverageFilterDistanceFactor"], [this](float v) { setMaxAverageFilterDistanceFactor(v); });
    integer(a["maxGeoImageSize"], [this](std::int32_t v) { setMaxGeoImageSize(v); });
    integer(a["liveTracking"]["updateInterval"], [this](std::int32_t v) { setLiveTrackingUpdateInterval(v); });
    integer(a["liveTracking"]["maxNumberOfLocations"],
            [this](std::int32_t v) { setLiveTrackingMaxNumberOfLocationsToSend(v); });
    if (!a["useAmbrevoldElevationService"].isNull())
        setUseAmbrevoldElevationService(a["useAmbrevoldElevationService"] == Value("true"));
    integer(a["elevationServiceRefreshRate"], [this](std::int32_t v) { setElevationServiceRefreshRate(v); });
    integer(a["maxValidGpsVerticalAccuracy"], [this](std::int32_t v) { setMaxValidGpsVerticalAccuracy(v); });
    real(a["elevationServiceCanyonThreshold"], [this](float v) { setElevationServiceCanyonThreshold(v); });
    truth(a["showRateDialog"], [this](bool v) { setShowRateDialog(v); });
    truth(a["enableCrossPromoScreen"], [this](bool v) { setEnableCrossPromoScreen(v); });
    integer(a["hrmDongleNoiseThreshold"], [this](std::int32_t v) { setHrmDongleNoiseThreshold(v); });
    const Value& autoPause = a["autoPause"];
    // The two accuracies are taken together or not at all. If only the enter value arrives, both
    // keep their old values, so a new limit is never paired with an old one.
    if (readsAsNumber(autoPause["minGpsAccuracyEnter"]) && readsAsNumber(autoPause["minGpsAccuracyExit"])) {
        integer(autoPause["minGpsAccuracyEnter"], [this](std::int32_t v) { setMinGpsAccuracyEnter(v); });
        integer(autoPause["minGpsAccuracyExit"], [this](std::int32_t v) { setMinGpsAccuracyExit(v); });
    }
    integer(a["weatherCacheTimeout"], [this](std::int32_t v) { setWeatherRefreshInterval(v); });
    real(a["flatGradientZoneBorderLow"], [this](float v) { setFlatGradeZoneBorderLow(v); });
    real(a["flatGradientZoneBorderHigh"], [this](float v) { setFlatGradeZoneBorderHigh(v); });
    // The setters changed fields only; this one save makes the whole answer permanent.
    saveToUserDefaults();
}

// Names here must be spelled as in the accessor table: nothing checks them, and valueForKey
// answers null for one it does not know. The units, isMetric and isCelsius, are not in the list.
// The list is built once, so the returned reference stays valid.
const std::vector<std::string>& FennowlarkSettings::applicationSpecificSettingKeysToBeStoredIniCloud() const {
    static const std::vector<std::string> keys = {
        "lastSportType", "automaticUploadEnabled", "showAdditionalInfoDialog", "useGPSCompass",
        "cameraOverlayAutoPause", "remoteControlEventsEnabled", "showDistanceMarkers", "mapSourceType",
        "mapColoredTraceType", "showElevationGraph", "countdownOnStartEnabled", "countdownDuration",
        "countdownVFBEnabled", "vfbEnabled", "vfbShortFeedbackEnabled", "vfbSessionSummaryEnabled",
        "vfbTimeBetweenFeedback", "vfbDistanceBetweenFeedback", "vfbPlayBeepOnDistanceInterval", "vfbPauseMusic",
        "vfbSayDistance", "vfbSayTime", "vfbSayPace", "vfbSaySpeed", "vfbSayKCal", "vfbSayHeartrate",
        "vfbSayCadence", "vfbSaySystemEvents", "vfbSayGPSValid", "vfbSayHeartrateZoneEvents",
        "vfbSayCadenceZoneEvents", "twitterPostMode", "facebookPostMode", "showMapInFacebookPosts",
        "musicPlayerShuffleModeOn", "powerSongId", "sixtyBeatEnabled", "pairedAmbrevoldSensorCode",
        "wahooBTLEEnabled", "heartRateZoneMax", "restingHeartRate", "heartRateZoneBegin", "heartRateZone12",
        "heartRateZone23", "heartRateZone34", "heartRateZone45", "heartRateZoneEnd", "cadenceZoneBegin",
        "cadenceZone12", "cadenceZone23", "cadenceZone34", "cadenceZoneEnd", "liveTrackingMode",
        "liveTrackingCheeringEnabled", "liveTrackingOnlyFriends", "liveTrackingShareToSocialNetworks",
        "wheelCircumferenceInMeter", "autoPauseSessionUsingSpeedSensor"};
    return keys;
}
