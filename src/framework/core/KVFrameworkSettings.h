#pragma once
// The settings interface of the framework: the union of every module's settings. The
// application implements it (its settings object); modules read a setting at the moment of
// use, so a changed value takes effect at once. A module receives the object typed to this
// interface; the per-module names of the settings groups are aliases of it.
//
// Implementations must allow writes from the web request queue (the server's settings
// answer) while the main thread reads.
#include <cstdint>
#include <string>

// Every setting: X(type, getter, setter suffix, registered default, whether a default is
// registered). Defaults that depend on the locale (isMetric, isCelsius, vfbVoiceId) show the
// value for a metric, non-German locale; settings without a registered default read 0, false
// or empty until stored.
#define KV_FRAMEWORK_SETTINGS(X) \
    /* Position and elevation tuning (KVGpsModuleSettings; the web service's settings answer overwrites them) */ \
    X(std::int32_t, maxValidGPSAccuracy, MaxValidGPSAccuracy, 163, true) \
    X(std::int32_t, goodGPSAccuracy, GoodGPSAccuracy, 80, true) \
    X(std::int32_t, maxValidGpsVerticalAccuracy, MaxValidGpsVerticalAccuracy, 160, true) \
    X(float, maxGpsPositionAge, MaxGpsPositionAge, 10.0f, true) \
    X(float, speedFilterForInvalidAcceleration, SpeedFilterForInvalidAcceleration, 1.3f, true) \
    X(bool, useAmbrevoldElevationService, UseAmbrevoldElevationService, true, true) \
    X(std::int32_t, elevationServiceRefreshRate, ElevationServiceRefreshRate, 60, true) \
    X(float, elevationServiceCanyonThreshold, ElevationServiceCanyonThreshold, 5.0f, true) \
    /* Base address of the elevation-tile relay (a configuration value, not a stored user setting) */ \
    X(std::string, elevationTileServerBaseUrl, ElevationTileServerBaseUrl, "http://elevation.fennowlark.com", false) \
    /* Further tuning values (KVServerModuleSettings) */ \
    X(std::int32_t, gpsLostTimeout, GpsLostTimeout, 30, true) \
    X(float, maxAverageFilterDistanceFactor, MaxAverageFilterDistanceFactor, 0.015f, true) \
    X(std::int32_t, maxGeoImageSize, MaxGeoImageSize, 800, true) \
    X(std::int32_t, onlineMode, OnlineMode, 0, true) \
    X(bool, isInternetReachable, IsInternetReachable, false, false) \
    X(bool, showRateDialog, ShowRateDialog, false, true) \
    X(bool, enableCrossPromoScreen, EnableCrossPromoScreen, false, true) \
    X(std::int32_t, hrmDongleNoiseThreshold, HrmDongleNoiseThreshold, 10000, true) \
    /* Ride (KVSessionSettings): sport type of new rides; 1234 asks at every start */ \
    X(std::int32_t, lastSportType, LastSportType, 1234, true) \
    /* Automatic pause (KVAutoPauseSettings) */ \
    X(bool, autoPauseEnabled, AutoPauseEnabled, false, true) \
    X(std::int32_t, minGpsAccuracyEnter, MinGpsAccuracyEnter, 40, true) \
    X(std::int32_t, minGpsAccuracyExit, MinGpsAccuracyExit, 100, true) \
    /* Live tracking (KVLiveTrackingSettings); mode 0 off, 1 on, 2 ask at the start */ \
    X(std::int32_t, liveTrackingMode, LiveTrackingMode, 2, true) \
    X(bool, liveTrackingCheeringEnabled, LiveTrackingCheeringEnabled, true, true) \
    X(bool, liveTrackingOnlyFriends, LiveTrackingOnlyFriends, false, true) \
    X(bool, liveTrackingShareToSocialNetworks, LiveTrackingShareToSocialNetworks, true, true) \
    X(std::int32_t, liveTrackingUpdateInterval, LiveTrackingUpdateInterval, 60, true) \
    X(std::int32_t, liveTrackingMaxNumberOfLocationsToSend, LiveTrackingMaxNumberOfLocationsToSend, 100, true) \
    /* Voice feedback (KVVoiceFeedbackSettings); isMetric and vfbVoiceId default from the locale */ \
    X(bool, isMetric, IsMetric, true, true) \
    X(bool, vfbEnabled, VfbEnabled, true, true) \
    X(std::int32_t, vfbVoiceId, VfbVoiceId, 0, true) \
    X(bool, vfbShortFeedbackEnabled, VfbShortFeedbackEnabled, false, true) \
    X(bool, vfbSessionSummaryEnabled, VfbSessionSummaryEnabled, true, true) \
    X(std::int32_t, vfbTimeBetweenFeedback, VfbTimeBetweenFeedback, -1, true) \
    X(std::int32_t, vfbDistanceBetweenFeedback, VfbDistanceBetweenFeedback, 1, true) \
    X(bool, vfbTouchEnabled, VfbTouchEnabled, false, true) \
    X(bool, vfbPlayBeepOnDistanceInterval, VfbPlayBeepOnDistanceInterval, false, true) \
    X(bool, vfbPauseMusic, VfbPauseMusic, true, true) \
    X(bool, vfbSayDistance, VfbSayDistance, true, true) \
    X(bool, vfbSayTime, VfbSayTime, true, true) \
    X(bool, vfbSayPace, VfbSayPace, false, true) \
    X(bool, vfbSaySpeed, VfbSaySpeed, false, true) \
    X(bool, vfbSayKCal, VfbSayKCal, false, true) \
    X(bool, vfbSayWorkout, VfbSayWorkout, true, true) \
    X(bool, vfbSayHeartrate, VfbSayHeartrate, false, true) \
    X(bool, vfbSayCadence, VfbSayCadence, false, true) \
    X(bool, vfbSayCompetitionInterval, VfbSayCompetitionInterval, true, true) \
    X(bool, vfbSayWorkoutEvents, VfbSayWorkoutEvents, true, true) \
    X(bool, vfbSayCompetitionEvents, VfbSayCompetitionEvents, true, true) \
    X(bool, vfbSaySystemEvents, VfbSaySystemEvents, true, true) \
    X(bool, vfbSayGPSValid, VfbSayGPSValid, false, true) \
    X(bool, vfbSayHeartrateZoneEvents, VfbSayHeartrateZoneEvents, false, true) \
    X(bool, vfbSayCadenceZoneEvents, VfbSayCadenceZoneEvents, false, true) \
    X(bool, vfbSayWorkoutIntervalTargets, VfbSayWorkoutIntervalTargets, true, true) \
    X(bool, vfbSayTrainingEvents, VfbSayTrainingEvents, false, false) \
    /* Workout interval speeds in m/s (KVWorkoutSettings) */ \
    X(float, slowLowBoundSpeed, SlowLowBoundSpeed, 2.0555556f, true) \
    X(float, slowHighBoundSpeed, SlowHighBoundSpeed, 2.7777777f, true) \
    X(float, steadyLowBoundSpeed, SteadyLowBoundSpeed, 2.7777777f, true) \
    X(float, steadyHighBoundSpeed, SteadyHighBoundSpeed, 3.6388888f, true) \
    X(float, fastLowBoundSpeed, FastLowBoundSpeed, 3.6388888f, true) \
    X(float, fastHighBoundSpeed, FastHighBoundSpeed, 4.6388888f, true) \
    /* Heart rate (KVHeartRateSettings); -1 not set, zone borders 0 until set */ \
    X(bool, sixtyBeatEnabled, SixtyBeatEnabled, false, true) \
    X(std::int32_t, heartRateZoneMax, HeartRateZoneMax, -1, true) \
    X(std::int32_t, restingHeartRate, RestingHeartRate, -1, true) \
    X(std::int32_t, heartRateZoneBegin, HeartRateZoneBegin, 0, false) \
    X(std::int32_t, heartRateZone12, HeartRateZone12, 0, false) \
    X(std::int32_t, heartRateZone23, HeartRateZone23, 0, false) \
    X(std::int32_t, heartRateZone34, HeartRateZone34, 0, false) \
    X(std::int32_t, heartRateZone45, HeartRateZone45, 0, false) \
    X(std::int32_t, heartRateZoneEnd, HeartRateZoneEnd, 0, false) \
    /* Cadence (KVCadenceSettings), revolutions per minute */ \
    X(std::int32_t, cadenceZoneBegin, CadenceZoneBegin, 0, false) \
    X(std::int32_t, cadenceZone12, CadenceZone12, 0, false) \
    X(std::int32_t, cadenceZone23, CadenceZone23, 0, false) \
    X(std::int32_t, cadenceZone34, CadenceZone34, 0, false) \
    X(std::int32_t, cadenceZoneEnd, CadenceZoneEnd, 0, false) \
    /* Sensors (KVSensorSettings, KVSpeedSettings) */ \
    X(std::int32_t, pairedAmbrevoldSensorCode, PairedAmbrevoldSensorCode, 0, true) \
    X(bool, wahooBTLEEnabled, WahooBTLEEnabled, false, true) \
    X(float, wheelCircumferenceInMeter, WheelCircumferenceInMeter, 2.1f, true) \
    X(bool, autoPauseSessionUsingSpeedSensor, AutoPauseSessionUsingSpeedSensor, true, true) \
    /* Social networks (KVTwitterSettings, KVFacebookSettings); post modes 0 automatic, 1 edit, 2 manual; twitterPassword is a secret store entry */ \
    X(std::int32_t, twitterPostMode, TwitterPostMode, 2, true) \
    X(std::string, twitterUsername, TwitterUsername, {}, false) \
    X(std::string, twitterPassword, TwitterPassword, {}, false) \
    X(std::int32_t, facebookPostMode, FacebookPostMode, 2, true) \
    X(bool, showMapInFacebookPosts, ShowMapInFacebookPosts, true, true) \
    /* Other modules (remote control, music player, weather, grade) and the framework's own */ \
    X(bool, remoteControlEventsEnabled, RemoteControlEventsEnabled, false, true) \
    X(std::uint64_t, powerSongId, PowerSongId, 0, false) \
    X(bool, musicPlayerShuffleModeOn, MusicPlayerShuffleModeOn, false, true) \
    X(std::int32_t, weatherRefreshInterval, WeatherRefreshInterval, 3600, true) \
    X(float, flatGradeZoneBorderLow, FlatGradeZoneBorderLow, -2.0f, true) \
    X(float, flatGradeZoneBorderHigh, FlatGradeZoneBorderHigh, 2.0f, true) \
    X(bool, usePowerSavingMode, UsePowerSavingMode, false, true) \
    X(bool, isCelsius, IsCelsius, true, true)

class KVFrameworkSettings {
public:
    virtual ~KVFrameworkSettings() = default;

#define KV_DECLARE_SETTING(Type, name, Name, def, registered) \
    virtual Type name() const = 0;                                \
    virtual void set##Name(Type value) = 0;
    KV_FRAMEWORK_SETTINGS(KV_DECLARE_SETTING)
#undef KV_DECLARE_SETTING
};

// The 91 settings above, one name per group of the module interfaces.
using KVGpsModuleSettings = KVFrameworkSettings;
using KVSessionSettings = KVFrameworkSettings;
using KVLiveTrackingSettings = KVFrameworkSettings;
using KVVoiceFeedbackSettings = KVFrameworkSettings;
using KVCompetitionSettings = KVFrameworkSettings;
using KVBatterySettings = KVFrameworkSettings;
using KVWorkoutSettings = KVFrameworkSettings;
using KVInternetReachabilitySettings = KVFrameworkSettings;
using KVHeartRateSettings = KVFrameworkSettings;
using KVCadenceSettings = KVFrameworkSettings;
using KVTwitterSettings = KVFrameworkSettings;
using KVFacebookSettings = KVFrameworkSettings;
using KVServerModuleSettings = KVFrameworkSettings;
using KVRemoteControlSettings = KVFrameworkSettings;
using KVSensorSettings = KVFrameworkSettings;
using KVSpeedSettings = KVFrameworkSettings;
using KVMusicPlayerSettings = KVFrameworkSettings;
using KVAutoPauseSettings = KVFrameworkSettings;
using KVWeatherSettings = KVFrameworkSettings;
using KVFGradeModuleSettings = KVFrameworkSettings;
