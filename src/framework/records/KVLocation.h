#pragma once
// One point of a ride's position trace. Made through the framework delegate's newLocation.
#include <cstdint>
#include <memory>
#include <string>

class KVLocation {
public:
    static constexpr int32_t kSpeedTypeStopPoint = 1000;

    virtual ~KVLocation() = default;

    // Ascent and descent rounded to whole metres.
    int32_t upwardInMeter() const;
    int32_t downwardInMeter() const;
    // A new point from the delegate's newLocation (a plain KVLocation without a delegate) with
    // every field copied.
    std::shared_ptr<KVLocation> copyObject() const;
    // "lat = %f, lon = %f, ...", for logs.
    std::string description() const;

    // the point's index in the trace when appended; its database id once loaded from storage
    int64_t gpsDataId() const { return gpsDataId_; }
    void setGpsDataId(int64_t v) { gpsDataId_ = v; }
    float latitude() const { return latitude_; }
    void setLatitude(float v) { latitude_ = v; }
    float longitude() const { return longitude_; }
    void setLongitude(float v) { longitude_ = v; }
    // height used for the ride (the elevation module's value); -32768 unknown
    float altitude() const { return altitude_; }
    void setAltitude(float v) { altitude_ = v; }
    // the ride's moving duration at this point, ms
    int32_t sessionDurationInMilliseconds() const { return sessionDurationInMilliseconds_; }
    void setSessionDurationInMilliseconds(int32_t v) { sessionDurationInMilliseconds_ = v; }
    // wall-clock time when the point entered the ride, and time of the fix itself, ms since 1970
    int64_t unixTimeStampInMilliseconds() const { return unixTimeStampInMilliseconds_; }
    void setUnixTimeStampInMilliseconds(int64_t v) { unixTimeStampInMilliseconds_ = v; }
    int64_t gpsUnixTimeStampInMilliseconds() const { return gpsUnixTimeStampInMilliseconds_; }
    void setGpsUnixTimeStampInMilliseconds(int64_t v) { gpsUnixTimeStampInMilliseconds_ = v; }
    float v_accuracy() const { return v_accuracy_; }
    void setV_accuracy(float v) { v_accuracy_ = v; }
    float h_accuracy() const { return h_accuracy_; }
    void setH_accuracy(float v) { h_accuracy_ = v; }
    float speedInMeterPerSecond() const { return speedInMeterPerSecond_; }
    void setSpeedInMeterPerSecond(float v) { speedInMeterPerSecond_ = v; }
    // 0 ordinary; kSpeedTypeStopPoint for a point the stop detection added with speed 0
    int32_t speedType() const { return speedType_; }
    void setSpeedType(int32_t v) { speedType_ = v; }
    // the ride's distance, ascent and descent up to this point
    float distanceInMeter() const { return distanceInMeter_; }
    void setDistanceInMeter(float v) { distanceInMeter_ = v; }
    float elevationGain() const { return elevationGain_; }
    void setElevationGain(float v) { elevationGain_ = v; }
    float elevationLoss() const { return elevationLoss_; }
    void setElevationLoss(float v) { elevationLoss_ = v; }

private:
    int64_t gpsDataId_ = 0;
    float latitude_ = 0;
    float longitude_ = 0;
    float altitude_ = 0;
    int32_t sessionDurationInMilliseconds_ = 0;
    int64_t unixTimeStampInMilliseconds_ = 0;
    int64_t gpsUnixTimeStampInMilliseconds_ = 0;
    float v_accuracy_ = 0;
    float h_accuracy_ = 0;
    float speedInMeterPerSecond_ = 0;
    int32_t speedType_ = 0;
    float distanceInMeter_ = 0;
    float elevationGain_ = 0;
    float elevationLoss_ = 0;
};
