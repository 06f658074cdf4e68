#include "framework/server/KViCloudModule.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/server/KViCloudModuleSettings.h"
#include "platform/KeyValueStore.h"

KV_REGISTER_MODULE(KViCloudModule)

namespace {

constexpr const char* kCommonPrefix = "common.";

struct CloudRange {
    double min;
    double max;
};

// The few numeric settings whose screens or rides break on a value beyond these; every other
// setting takes any value of its type.
//  - countdownDuration: the countdown starts at the duration + 1, which overflows at the top
//    of the int range (any other whole number counts down, or starts at once).
//  - heart-rate maximum, resting rate and the zone borders: the zone screens work in whole beats
//    (max - resting, border + 1, the pickers' min and max), which overflow near the ends of the
//    int range, and a picker of billions of rows is walked row by row on the main loop.
//  - wheelCircumferenceInMeter: each wheel revolution adds it to the ride's distance (which
//    then leaves out the positions' distance); 0 or less, or a giant, corrupts the distance,
//    the speed and the stored wheel size.
const std::map<std::string, CloudRange>& cloudRanges() {
    static const std::map<std::string, CloudRange> ranges = {
        {"countdownDuration", {-2147483648.0, 2147483646.0}},
        {"heartRateZoneMax", {-1, 255}},
        {"restingHeartRate", {-1, 255}},
        {"heartRateZoneBegin", {0, 255}},
        {"heartRateZone12", {0, 255}},
        {"heartRateZone23", {0, 255}},
        {"heartRateZone34", {0, 255}},
        {"heartRateZone45", {0, 255}},
        {"heartRateZoneEnd", {0, 255}},
        {"cadenceZoneBegin", {0, 255}},
        {"cadenceZone12", {0, 255}},
        {"cadenceZone23", {0, 255}},
        {"cadenceZone34", {0, 255}},
        {"cadenceZoneEnd", {0, 255}},
        {"wheelCircumferenceInMeter", {0.5, 5.0}},
    };
    return ranges;
}

bool cloudWithin(const std::string& name, double v) {
    const auto& ranges = cloudRanges();
    auto it = ranges.find(name);
    return it == ranges.end() || (v >= it->second.min && v <= it->second.max);
}

bool cloudIsWholeNumber(const platform::Value& v) {
    if (v.isInt() || v.isUInt()) return true;
    if (const double* d = v.asDouble()) return std::isfinite(*d) && std::trunc(*d) == *d;
    return false;
}

KViCloudModuleSettings* cloudSettings(const std::shared_ptr<KVFrameworkSettings>& settings) {
    return dynamic_cast<KViCloudModuleSettings*>(settings.get());
}

}  // namespace

KViCloudModule::~KViCloudModule() { observers_.clear(); }

void KViCloudModule::initializeAfterSettingsAndDelegateHaveBeenSet() {
    isSyncing_ = false;
    start();
}

void KViCloudModule::start() {
    if (isSyncing_) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto& store = platform::KeyValueStore::defaultStore();
    isSyncing_ = true;
    center.observe(observers_, platform::KeyValueStore::didChangeExternallyNotification, &store,
                   [this](const platform::Notification& n) { updateFromiCloud(n); });
    center.observe(observers_, kNotifyStoreSettingsToiCloudNotification, nullptr,
                   [this](const platform::Notification&) { updateToiCloud(); });
}

void KViCloudModule::stop() {
    isSyncing_ = false;
    observers_.clear();
}

const std::vector<std::string>& KViCloudModule::commonSettingKeysToBeStoredIniCloud() {
    static const std::vector<std::string> keys = {"isMetric", "isCelsius"};
    return keys;
}

void KViCloudModule::removeSettingsFromiCloudWithArray(const std::vector<std::string>& keys) {
    auto& store = platform::KeyValueStore::defaultStore();
    for (const auto& key : keys) store.remove(key);
    store.synchronize();
}

void KViCloudModule::updateToiCloud() {
    auto* cloud = cloudSettings(settings());
    if (!cloud) return;
    auto& store = platform::KeyValueStore::defaultStore();
    auto write = [&](const std::string& key, const std::string& name) {
        platform::Value value = cloud->valueForKey(name);
        if (!value.isNull()) store.setObject(key, std::move(value));
    };
    for (const auto& name : commonSettingKeysToBeStoredIniCloud()) write(kCommonPrefix + name, name);
    const std::string prefix = cloud->applicationSpecificSettingsPrefixToUseIniCloud() + ".";
    for (const auto& name : cloud->applicationSpecificSettingKeysToBeStoredIniCloud()) write(prefix + name, name);
    store.synchronize();
}

bool KViCloudModule::valueFitsSetting(const std::string& name, const platform::Value& current,
                                      const platform::Value& value) {
    switch (current.type()) {
        case platform::Value::Type::Bool:
            return value.isBool() || ((value.isInt() || value.isUInt()) && (value.toInt() == 0 || value.toInt() == 1));
        case platform::Value::Type::Int:
        case platform::Value::Type::UInt:
            if (!cloudIsWholeNumber(value) || value.isBool()) return false;
            if (name == "powerSongId") return !(value.isInt() && value.toInt() < 0) && value.toDouble() >= 0;
            return value.toDouble() >= INT32_MIN && value.toDouble() <= INT32_MAX && cloudWithin(name, value.toDouble());
        case platform::Value::Type::Double:
            return (value.isInt() || value.isDouble() || value.isUInt()) && std::isfinite(value.toDouble()) &&
                   cloudWithin(name, value.toDouble());
        case platform::Value::Type::String:
            return value.isString();
        default:
            return false;
    }
}

void KViCloudModule::updateFromiCloud(const platform::Notification& n) {
    const platform::Value& reason = n.userInfo["reason"];
    if (!reason.isNumber()) return;
    const std::int64_t why = reason.toInt();
    if (why != platform::KeyValueStore::ServerChange && why != platform::KeyValueStore::InitialSyncChange) return;
    auto* cloud = cloudSettings(settings());
    if (!cloud) return;

    std::vector<std::string> changed;
    if (const platform::Array* keys = n.userInfo["changedKeys"].asArray())
        for (const auto& k : *keys)
            if (k.isString()) changed.push_back(*k.asString());
    std::sort(changed.begin(), changed.end());
    const platform::Dictionary snapshot = platform::KeyValueStore::defaultStore().dictionaryRepresentation();

    const std::string prefix = cloud->applicationSpecificSettingsPrefixToUseIniCloud() + ".";
    const auto& common = commonSettingKeysToBeStoredIniCloud();
    const auto& mine = cloud->applicationSpecificSettingKeysToBeStoredIniCloud();
    platform::Array taken;
    for (const auto& key : changed) {
        std::string name;
        if (key.rfind(kCommonPrefix, 0) == 0) {
            name = key.substr(std::string(kCommonPrefix).size());
            if (std::find(common.begin(), common.end(), name) == common.end()) continue;
        } else if (key.rfind(prefix, 0) == 0) {
            name = key.substr(prefix.size());
            if (std::find(mine.begin(), mine.end(), name) == mine.end()) continue;
        } else {
            continue;
        }
        auto it = snapshot.find(key);
        if (it == snapshot.end()) continue;
        // Another device (or anyone who can write the store) chose this value: it must be one
        // the setting can hold before it reaches the ride.
        if (!valueFitsSetting(name, cloud->valueForKey(name), it->second)) continue;
        if (!cloud->takeValueForKeyFromCloud(name, it->second)) continue;
        taken.push_back(platform::Value(name));
    }
    cloud->synchronizeUserDefaults();
    // The names travel as the payload; observers read the values from the settings.
    postNotificationNameObjectUserObject(kNotifySettingsData, this, platform::Value(std::move(taken)));
}
