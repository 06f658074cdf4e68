/*
 * Rounds a trace point's climb figures, duplicates the point and prints it for logs. Duplication
 * goes through the framework delegate, so the copy has the concrete type the delegate supplies,
 * with the base fields filled in afterwards.
 */
#include "framework/records/KVLocation.h"

#include <cinttypes>
#include <cmath>

#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/records/KVRecordFormat.h"

// lround takes halves away from zero: 12.5 gives 13, 12.4 gives 12.
int32_t KVLocation::upwardInMeter() const { return static_cast<int32_t>(std::lround(elevationGain_)); }
int32_t KVLocation::downwardInMeter() const { return static_cast<int32_t>(std::lround(elevationLoss_)); }

std::shared_ptr<KVLocation> KVLocation::copyObject() const {
    std::shared_ptr<KVLocation> copy;
    if (const auto& delegate = KVFramework::sharedKVFramework()->delegate()) copy = delegate->newLocation();
    // A delegate that answers null is treated like no delegate.
    if (!copy) copy = std::make_shared<KVLocation>();
    // Copied field by field because the object already exists with its own concrete type. A field
    // added to KVLocation must be added here too; state of a derived class is not carried over.
    copy->gpsDataId_ = gpsDataId_;
    copy->latitude_ = latitude_;
    copy->longitude_ = longitude_;
    copy->altitude_ = altitude_;
    copy->sessionDurationInMilliseconds_ = sessionDurationInMilliseconds_;
    copy->unixTimeStampInMilliseconds_ = unixTimeStampInMilliseconds_;
    copy->gpsUnixTimeStampInMilliseconds_ = gpsUnixTimeStampInMilliseconds_;
    copy->v_accuracy_ = v_accuracy_;
    copy->h_accuracy_ = h_accuracy_;
    copy->speedInMeterPerSecond_ = speedInMeterPerSecond_;
    copy->speedType_ = speedType_;
    copy->distanceInMeter_ = distanceInMeter_;
    copy->elevationGain_ = elevationGain_;
    copy->elevationLoss_ = elevationLoss_;
    return copy;
}

std::string KVLocation::description() const {
    return kvFormat("lat = %f, lon = %f, alt = %f (up %f | down %f), vacc = %f, hacc = %f, uts = %" PRId64
                    ", gts = %" PRId64 ", dur = %d, dis = %f, spd = %f",
                    latitude_, longitude_, altitude_, elevationGain_, elevationLoss_, v_accuracy_, h_accuracy_,
                    unixTimeStampInMilliseconds_, gpsUnixTimeStampInMilliseconds_, sessionDurationInMilliseconds_,
                    distanceInMeter_, speedInMeterPerSecond_);
}
