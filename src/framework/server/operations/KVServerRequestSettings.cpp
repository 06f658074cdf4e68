/*
 * Copies the service's tuning values onto the shared settings object and then has them saved. The
 * 2xx handler fetches the settings, passes them with the answer to the static applySettingsAnswer,
 * and asks the framework delegate to save once all keys are through. A key missing from the answer
 * leaves its setting untouched, so a partial answer changes only what it names.
 */
#include "framework/server/operations/KVServerRequestSettings.h"

#include <cstdint>

#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"

void KVServerRequestSettings::applySettingsAnswer(const platform::Value& a, KVFrameworkSettings& s) {
    // Both helpers convert without a range check, so limits are up to the setters or the service.
    auto i32 = [](const platform::Value& v) { return static_cast<std::int32_t>(v.toInt()); };
    auto f = [](const platform::Value& v) { return static_cast<float>(v.toDouble()); };
    if (a.contains("gpsLostTimeout")) s.setGpsLostTimeout(i32(a["gpsLostTimeout"]));
    // The age is read as a whole number, although the setter takes a float.
    if (a.contains("maxGpsPositionAge")) s.setMaxGpsPositionAge(static_cast<float>(i32(a["maxGpsPositionAge"])));
    if (a.contains("maxValidGpsAccuracy")) s.setMaxValidGPSAccuracy(i32(a["maxValidGpsAccuracy"]));
    if (a.contains("goodGpsAccuracy")) s.setGoodGPSAccuracy(i32(a["goodGpsAccuracy"]));
    if (a.contains("speedFilterForInvalidAcceleration"))
        s.setSpeedFilterForInvalidAcceleration(f(a["speedFilterForInvalidAcceleration"]));
    if (a.contains("maxAverageFilterDistanceFactor"))
        s.setMaxAverageFilterDistanceFactor(f(a["maxAverageFilterDistanceFactor"]));
    if (a.contains("maxGeoImageSize")) s.setMaxGeoImageSize(i32(a["maxGeoImageSize"]));
    // The live tracking values are nested, and each is applied on its own when present.
    if (const platform::Value& live = a["liveTracking"]; live.isDictionary()) {
        if (live.contains("updateInterval")) s.setLiveTrackingUpdateInterval(i32(live["updateInterval"]));
        if (live.contains("maxNumberOfLocations"))
            s.setLiveTrackingMaxNumberOfLocationsToSend(i32(live["maxNumberOfLocations"]));
    }
    if (a.contains("useAmbrevoldElevationService")) {
        const platform::Value& v = a["useAmbrevoldElevationService"];
        // The text "true"; a JSON boolean counts by its value.
        s.setUseAmbrevoldElevationService(v.isBool() ? v.toBool() : v.toString() == "true");
    }
    if (a.contains("elevationServiceRefreshRate")) s.setElevationServiceRefreshRate(i32(a["elevationServiceRefreshRate"]));
    if (a.contains("maxValidGpsVerticalAccuracy")) s.setMaxValidGpsVerticalAccuracy(i32(a["maxValidGpsVerticalAccuracy"]));
    if (a.contains("elevationServiceCanyonThreshold"))
        s.setElevationServiceCanyonThreshold(f(a["elevationServiceCanyonThreshold"]));
    if (a.contains("showRateDialog")) s.setShowRateDialog(a["showRateDialog"].toBool());
    if (a.contains("enableCrossPromoScreen")) s.setEnableCrossPromoScreen(a["enableCrossPromoScreen"].toBool());
    if (a.contains("hrmDongleNoiseThreshold")) s.setHrmDongleNoiseThreshold(i32(a["hrmDongleNoiseThreshold"]));
    // The two accuracies for entering and leaving the pause are taken as a pair: with just one of
    // them in the answer, both settings stay as they were, so a new threshold is never mixed with
    // an old one.
    if (const platform::Value& pause = a["autoPause"];
        pause.contains("minGpsAccuracyEnter") && pause.contains("minGpsAccuracyExit")) {
        s.setMinGpsAccuracyEnter(i32(pause["minGpsAccuracyEnter"]));
        s.setMinGpsAccuracyExit(i32(pause["minGpsAccuracyExit"]));
    }
    // The key speaks of a cache timeout, but the value is stored as the weather refresh interval.
    if (a.contains("weatherCacheTimeout")) s.setWeatherRefreshInterval(i32(a["weatherCacheTimeout"]));
    if (a.contains("flatGradientZoneBorderLow")) s.setFlatGradeZoneBorderLow(f(a["flatGradientZoneBorderLow"]));
    if (a.contains("flatGradientZoneBorderHigh")) s.setFlatGradeZoneBorderHigh(f(a["flatGradientZoneBorderHigh"]));
}

platform::Value KVServerRequestSettings::handleResponseStatusCode2xx(int, const platform::Value& answer) {
    auto s = settings();
    // Without a settings object nothing is applied and no save is requested.
    if (!s) return {};
    applySettingsAnswer(answer, *s);
    // Saving comes after applying, or the old values would be written. Without a delegate the new
    // values still hold in memory.
    if (auto d = frameworkDelegate()) d->saveSettings();
    return {};
}
