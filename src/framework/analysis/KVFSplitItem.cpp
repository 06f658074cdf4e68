/*
 * Formats one split for the log, converting to rider units and leaving the stored values as they
 * are.
 */
#include "framework/analysis/KVFSplitItem.h"

#include "framework/records/KVLocation.h"
#include "framework/records/KVRecordFormat.h"

std::string KVFSplitItem::description() const {
    const float kmh = speed_ * 3.6f;
    // A pace of 0.25 s/m is 250 s per km, printed as 4.17 min/km.
    const float minPerKm = pace_ * 1000.0f / 60.0f;
    const float lat = referenceLocation_ ? referenceLocation_->latitude() : 0.0f;
    const float lon = referenceLocation_ ? referenceLocation_->longitude() : 0.0f;
    // Arguments must keep the order and type of the format's placeholders; values never filled in
    // appear as their markers, such as -1337.
    return kvFormat(
        "split %.1f m (%.1f m) in %.1f s (%.1f s), alt %.1f m (+%.1f/-%.1f), at %f,%f, %.2f km/h, %.2f min/km, "
        "hr %d (zone %d, index %d), cad %d (zone %d, index %d, rev %d), grade %.2f (zone %d), gps index %d%s%s",
        splitDistance_, overallDistance_, splitDuration_ / 1000.0, overallDuration_ / 1000.0, elevation_,
        elevationGain_, elevationLoss_, lat, lon, kmh, minPerKm, heartRate_, heartRateZone_, heartRateTraceIndex_,
        cadence_, cadenceZone_, cadenceTraceIndex_, splitCrankRevolutions_, grade_, gradeZone_, gpsTraceIndex_,
        isFastestSplit_ ? ", fastest" : "", isSlowestSplit_ ? ", slowest" : "");
}
