/*
 * Keeps a trace's bounds, markers and coloured splits in step with its list of positions. A new
 * list rebuilds all markers, while an added position only continues the scan from where it last
 * stopped. The map's scale then decides which distance markers show and whether the coloured data
 * are the splits themselves or merged groups. Colours are computed in a separate step from the
 * coloured data of that moment, so they have to be requested again after a scale change has
 * replaced those data.
 */
#include "app/map/KVUMapTraceModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

#include "app/map/KVUMapColoredTraceCalculator.h"
#include "framework/analysis/KVFSplitCalculatorModel.h"
#include "framework/analysis/KVFSplitItem.h"
#include "framework/common/KVUnitConverter.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVSession.h"
#include "platform/Crypto.h"

namespace {

constexpr double kFeetPerMile = 5280.0;
constexpr double kFeetPerMeter = 3.2808399;
constexpr float kMetersPerKilometer = 1000.0f;

// Marker thinning: 1.7 marker widths must cover more than `above` kilometres (or miles) on the
// map for only every `step`th distance marker to show.
constexpr float kMarkerWidthsApart = 1.7f;
struct ThinningStep {
    float above;
    std::int32_t step;
};
// Limits run from large to small because the search stops at the first one exceeded: 5 units pass
// over 20 and 8 and stop at 4, giving every 10th marker. At 0.8 or less no row applies and every
// marker may show.
constexpr std::array<ThinningStep, 5> kThinningSteps{{{20.0f, 50}, {8.0f, 20}, {4.0f, 10}, {1.6f, 5}, {0.8f, 2}}};

// Coloured data: below 15 metres per point the splits themselves; from there on groups of 2 to
// 6 splits, each bucket up to (not including) its limit.
constexpr float kRawSplitsBelow = 15.0f;
struct GroupBucket {
    float below;
    std::int32_t groupSize;
};
// Limits run upwards and the first one above the scale wins: 45 metres per point is not below 30
// but is below 60, so three splits are merged. From 150 on no row applies and kLargestGroup is
// used.
constexpr std::array<GroupBucket, 4> kGroupBuckets{{{30.0f, 2}, {60.0f, 3}, {100.0f, 4}, {150.0f, 5}}};
constexpr std::int32_t kLargestGroup = 6;

KVUMapCoordinate coordinateOf(const KVLocation& location) {
    return {static_cast<double>(location.latitude()), static_cast<double>(location.longitude())};
}

}  // namespace

KVUMapTraceModel::KVUMapTraceModel() : modelId_(platform::crypto::uuidString()) {}

KVULocationListRef KVUMapTraceModel::sharedLocationsOf(const std::shared_ptr<KVSession>& session) {
    if (!session) return nullptr;
    // Shares the ride's ownership: the list lives as long as the ride and grows with it.
    return KVULocationListRef(session, &session->locationArray());
}

void KVUMapTraceModel::setLocationArray(KVULocationListRef locations) {
    locationArray_ = std::move(locations);
    if (locationArray_)
        for (const auto& location : *locationArray_)
            if (location) updateMinMaxValuesForLocation(*location);
    // Has to follow the assignment, as the markers are made from the new list. A null or empty
    // list just leaves the trace without annotations.
    recreateAnnotations();
}

// Call this after the position has been appended to the list, once for each one: the bounds take
// in the last position only, whereas the marker scan catches up on all positions it has not seen
// yet.
void KVUMapTraceModel::locationAdded() {
    if (locationCount() == 0) return;
    if (const auto& last = locationArray_->back()) updateMinMaxValuesForLocation(*last);
    updateAnnotationsWithMostRecentLocation();
}

// The four tests are independent because a single position may move both a minimum and a maximum.
// A coordinate that is not a number fails them all and leaves the bounds alone.
void KVUMapTraceModel::updateMinMaxValuesForLocation(const KVLocation& location) {
    const double lat = location.latitude();
    const double lon = location.longitude();
    if (lat > maxLat_) maxLat_ = lat;
    if (lat < minLat_) minLat_ = lat;
    if (lon > maxLon_) maxLon_ = lon;
    if (lon < minLon_) minLon_ = lon;
}

// Bundles the observers of four flags into one subscription and tells the handler which flag
// changed by its key path. The handler is held by shared ownership, so the four callbacks use one
// and the same function object and its state.
platform::Subscription KVUMapTraceModel::observeFlags(std::function<void(const std::string& keyPath)> handler) {
    auto shared = std::make_shared<std::function<void(const std::string&)>>(std::move(handler));
    auto subscriptions = std::make_shared<std::array<platform::Subscription, 4>>();
    const std::array<std::pair<platform::Observable<bool>*, const char*>, 4> flags{
        {{&showStartMarker_, kShowStartMarker},
         {&showEndMarker_, kShowEndMarker},
         {&showDistanceMarkers_, kShowDistanceMarkers},
         {&highlighted_, kHighlighted}}};
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const std::string keyPath = flags[i].second;
        (*subscriptions)[i] = flags[i].first->observe([shared, keyPath](const bool&, const bool&) { (*shared)(keyPath); });
    }
    // The four subscriptions live in a shared array captured here, so they outlast this call and
    // end together when the returned one does.
    return platform::Subscription([subscriptions] {
        for (auto& s : *subscriptions) s.reset();
    });
}

// ---- annotations ----

void KVUMapTraceModel::addAnnotation(const std::shared_ptr<KVUMapAnnotation>& annotation) {
    if (!annotation) return;
    // The model owns its annotations, so they refer back to it weakly; a strong reference would
    // form a cycle and neither would be freed. The reference is empty unless a shared_ptr already
    // holds the model, so a model needs its owner before it is given positions.
    annotation->setContent(weak_from_this());
    annotations_.push_back(annotation);
}

void KVUMapTraceModel::recreateAnnotations() {
    annotations_.clear();
    // Tells the thinning that the list was rebuilt, which the number of annotations alone would
    // not reveal.
    ++annotationsVersion_;
    // A new list gets its own start and end markers.
    startMarker_.reset();
    endMarker_.reset();
    // The scan restarts along with the list; otherwise positions already scanned and marks already
    // passed would get no markers again.
    nextLocationToScan_ = 0;
    highestMark_ = 0;
    if (locationCount() > 0) createTraceAnnotations();
}

// Number of whole kilometres or miles completed at the position: 2999 m is mark 2 in kilometres,
// 5000 m (about 3.1 miles) is mark 3 in miles.
std::int32_t KVUMapTraceModel::distanceMarkForPoint(const KVLocation& location) const {
    const float distance = location.distanceInMeter();
    const float units = useMetricUnits_ ? distance / kMetersPerKilometer : meterToMiles(distance);
    return static_cast<std::int32_t>(std::floor(units));
}

// Can be called again at any time: it adds a start or end marker only where one is missing and
// scans only positions that arrived since the last call.
void KVUMapTraceModel::createTraceAnnotations() {
    const std::size_t count = locationCount();
    if (count == 0) return;
    const KVULocationList& locations = *locationArray_;
    if (!startMarker_ && locations.front()) {
        startMarker_ = std::make_shared<KVUMapAnnotation>(KVUMapAnnotation::kTypeStart, coordinateOf(*locations.front()));
        startMarker_->setHidden(!showStartMarker());
        addAnnotation(startMarker_);
    }
    // Made once, at what is the last position now; updateAnnotationsWithMostRecentLocation moves
    // it as the ride grows.
    if (!endMarker_ && locations.back()) {
        endMarker_ = std::make_shared<KVUMapAnnotation>(KVUMapAnnotation::kTypeEnd, coordinateOf(*locations.back()));
        endMarker_->setHidden(!showEndMarker());
        addAnnotation(endMarker_);
    }
    for (std::size_t i = nextLocationToScan_; i < count; ++i) {
        if (!locations[i]) continue;
        const std::int32_t mark = distanceMarkForPoint(*locations[i]);
        // A distance that falls back makes nothing: marks only ever grow.
        if (mark <= highestMark_) continue;
        const KVLocation* previous = i > 0 ? locations[i - 1].get() : nullptr;
        // One position can pass several marks: going from 1800 m to 4200 m makes markers 2, 3 and
        // 4, all placed between the same two positions.
        for (std::int32_t k = highestMark_ + 1; k <= mark; ++k) addDistanceMarker(k, previous, *locations[i]);
        highestMark_ = mark;
    }
    nextLocationToScan_ = count;
}

// Places the marker by linear interpolation between the two positions around the mark. For mark 2
// in kilometres, with positions at 1900 m and 2100 m, f is (2000 - 1900) / 200 = 0.5, halfway
// between them.
void KVUMapTraceModel::addDistanceMarker(std::int32_t mark, const KVLocation* previous, const KVLocation& current) {
    const float target = useMetricUnits_ ? static_cast<float>(mark) * kMetersPerKilometer
                                         : milesToMeter(static_cast<float>(mark));
    // Without a position before (the first one already lies past the mark) the stretch runs
    // from the ride's start, distance 0, which is known only at the first position itself.
    const float fromDistance = previous ? previous->distanceInMeter() : 0.0f;
    // With no position before, both ends are the current position, so the marker lands there
    // whatever f is.
    const float fromLat = previous ? previous->latitude() : current.latitude();
    const float fromLon = previous ? previous->longitude() : current.longitude();
    const float span = current.distanceInMeter() - fromDistance;
    // A stretch without length would divide by zero; the marker then takes the current position.
    const float f = span > 0 ? (target - fromDistance) / span : 1.0f;
    const float lat = fromLat + f * (current.latitude() - fromLat);
    const float lon = fromLon + f * (current.longitude() - fromLon);

    auto marker = std::make_shared<KVUMapAnnotation>(KVUMapAnnotation::kTypeDistance,
                                                     KVUMapCoordinate{static_cast<double>(lat), static_cast<double>(lon)});
    marker->setTitle(std::to_string(mark));
    // The time is that of the position which reached the mark, not interpolated, so marks passed
    // by the same position show the same time.
    marker->setSubtitle(KVUnitConverter::hhmmStringFromDuration(current.sessionDurationInMilliseconds()));
    // Only the flag counts here; thinning by scale comes with the next
    // updateAnnotationsWithMetersPerPixel.
    marker->setHidden(!showDistanceMarkers());
    addAnnotation(marker);
}

void KVUMapTraceModel::updateAnnotationsWithMostRecentLocation() {
    // Comes first so that markers still missing exist before they are moved below.
    createTraceAnnotations();
    if (locationCount() == 0) return;
    const auto& first = locationArray_->front();
    const auto& last = locationArray_->back();
    if (startMarker_ && first) {
        startMarker_->setCoordinate(coordinateOf(*first));
        startMarker_->setHidden(!showStartMarker());
    }
    if (endMarker_ && last) {
        endMarker_->setCoordinate(coordinateOf(*last));
        endMarker_->setHidden(!showEndMarker());
    }
}

// ---- coloured data ----

void KVUMapTraceModel::setSplitCalculatorModel(std::shared_ptr<KVFSplitCalculatorModel> model) {
    splitCalculatorModel_ = std::move(model);
    takeSplitsAsColoredData();
}

void KVUMapTraceModel::takeSplitsAsColoredData() {
    // Without a model the coloured data become empty, and the calculator then returns null instead
    // of colours.
    if (splitCalculatorModel_)
        coloredTraceSplitItems_ = splitCalculatorModel_->splitItems();
    else
        coloredTraceSplitItems_.clear();
}

void KVUMapTraceModel::updateColoredTraceForColoredTraceType(std::int32_t type) {
    if (!coloredTraceCalculator_) {
        std::cerr << "No calculator for colored trace colors.\n";
        return;
    }
    // The measure has to be set before the colours are requested, as the calculator chooses value
    // and bounds by it. It reads positions and coloured data back from the trace it was given.
    coloredTraceCalculator_->setColoredTraceType(type);
    coloredTraceColorArray_ = coloredTraceCalculator_->interpolatedColors();
}

// ---- map scale ----

void KVUMapTraceModel::updateWithMetersPerPixel(float metersPerPixel) {
    if (locationCount() == 0) return;
    updateAnnotationsWithMetersPerPixel(metersPerPixel);
    updateColoredTraceWithMetersPerPixel(metersPerPixel);
}

void KVUMapTraceModel::updateAnnotationsWithMetersPerPixel(float metersPerPixel) {
    auto firstMarker = std::find_if(annotations_.begin(), annotations_.end(), [](const auto& a) {
        return a->type() == KVUMapAnnotation::kTypeDistance;
    });
    // Without a distance marker there is no width to measure by, and nothing to thin.
    if (firstMarker == annotations_.end()) return;

    const float width = (*firstMarker)->visibleRect().size.width;
    const float unit = useMetricUnits_ ? kMetersPerKilometer : milesToMeter(1.0f);
    // Kilometres or miles that lie under 1.7 marker widths. A marker 20 points wide at 50 metres
    // per point covers 50 * 34 / 1000 = 1.7 km, which exceeds 1.6, so every 5th marker shows.
    const float unitsCovered = metersPerPixel * (width * kMarkerWidthsApart) / unit;
    std::int32_t step = 1;
    for (const auto& s : kThinningSteps)
        if (unitsCovered > s.above) {
            step = s.step;
            break;
        }

    // Unchanged since the last time: only the markers added since need their flags.
    const bool same = thinned_.step == step && thinned_.start == showStartMarker() && thinned_.end == showEndMarker() &&
                      thinned_.distance == showDistanceMarkers() && thinned_.version == annotationsVersion_ &&
                      thinned_.count <= annotations_.size();
    std::size_t from = same ? thinned_.count : 0;
    // The count resumes with the start index: after 7 distance markers the next one is still the
    // 8th, so the pattern continues unbroken.
    std::int32_t count = same ? thinned_.distanceMarkers : 0;
    for (std::size_t i = from; i < annotations_.size(); ++i) {
        const auto& annotation = annotations_[i];
        switch (annotation->type()) {
            case KVUMapAnnotation::kTypeDistance:
                ++count;
                // Marks are made from 1 upwards without gaps, so a marker's place in the count is
                // also its number: step 5 leaves 5, 10, 15 visible rather than an arbitrary
                // selection.
                annotation->setHidden(!(count % step == 0 && showDistanceMarkers()));
                break;
            case KVUMapAnnotation::kTypeStart: annotation->setHidden(!showStartMarker()); break;
            case KVUMapAnnotation::kTypeEnd: annotation->setHidden(!showEndMarker()); break;
            default: break;
        }
    }
    // Records everything the flags were derived from, to be compared on the next call.
    thinned_ = {step, showStartMarker(), showEndMarker(), showDistanceMarkers(), annotationsVersion_, annotations_.size(), count};
}

void KVUMapTraceModel::updateColoredTraceWithMetersPerPixel(float metersPerPixel) {
    if (metersPerPixel < kRawSplitsBelow) {
        takeSplitsAsColoredData();
        // No bucket has size 1, so the next scale of 15 or more differs from it and merges anew.
        groupSize_ = 1;
        return;
    }
    std::int32_t groupSize = kLargestGroup;
    for (const auto& bucket : kGroupBuckets)
        if (metersPerPixel < bucket.below) {
            groupSize = bucket.groupSize;
            break;
        }
    if (groupSize == groupSize_) return;
    groupSize_ = groupSize;
    coloredTraceSplitItems_ = mergedSplitItems(groupSize);
}

// Merges consecutive splits into new items. Seven splits in groups of three give items over splits
// 0 to 2, 3 to 5, and 6 alone.
KVUSplitItems KVUMapTraceModel::mergedSplitItems(std::int32_t groupSize) const {
    KVUSplitItems merged;
    if (!splitCalculatorModel_) return merged;
    const auto& splits = splitCalculatorModel_->splitItems();
    const std::size_t g = static_cast<std::size_t>(groupSize);
    // The extra place is for a last group that is not full: 7 / 3 + 1 = 3.
    merged.reserve(splits.size() / g + 1);
    for (std::size_t start = 0; start < splits.size(); start += g) {
        const std::size_t end = std::min(start + g, splits.size());
        const KVFSplitItem& first = *splits[start];
        // The sums are built up in a copy, so the model's own splits keep their values for the raw
        // display and for other group sizes.
        auto item = newSplitItemFromSplitItem(first);
        // A short last group keeps the full group's length, but averages over what it has.
        item->setSplitDistance(static_cast<float>(groupSize) * first.splitDistance());
        for (std::size_t i = start + 1; i < end; ++i) addValuesFromSplitItemToSplitItem(*splits[i], *item);
        // Divides by the splits actually added, which is 1 for the lone seventh split above.
        calculateAverageSplitItemValuesForSplitItemUsingDividor(*item, static_cast<std::int32_t>(end - start));
        merged.push_back(std::move(item));
    }
    return merged;
}

// Copies the values field by field except the split distance, which the caller has to set.
std::shared_ptr<KVFSplitItem> KVUMapTraceModel::newSplitItemFromSplitItem(const KVFSplitItem& from) {
    auto item = std::make_shared<KVFSplitItem>();
    item->setOverallDistance(from.overallDistance());
    item->setOverallDuration(from.overallDuration());
    item->setHeartRateTraceIndex(from.heartRateTraceIndex());
    item->setCadenceTraceIndex(from.cadenceTraceIndex());
    item->setGpsTraceIndex(from.gpsTraceIndex());
    item->setReferenceLocation(from.referenceLocation());
    item->setSplitDuration(from.splitDuration());
    item->setElevation(from.elevation());
    item->setElevationGain(from.elevationGain());
    item->setElevationLoss(from.elevationLoss());
    item->setPace(from.pace());
    item->setSpeed(from.speed());
    item->setHeartRate(from.heartRate());
    item->setHeartRateZone(from.heartRateZone());
    item->setCadence(from.cadence());
    item->setCadenceZone(from.cadenceZone());
    item->setSplitCrankRevolutions(from.splitCrankRevolutions());
    item->setGrade(from.grade());
    item->setGradeZone(from.gradeZone());
    return item;
}

// Fields that tell where a split ends are replaced, while measured values are added up. Splits
// must therefore be passed in ride order, and the sums mean nothing until they have been divided.
void KVUMapTraceModel::addValuesFromSplitItemToSplitItem(const KVFSplitItem& from, KVFSplitItem& to) {
    // The merged item ends where its last split ends.
    to.setOverallDistance(from.overallDistance());
    to.setOverallDuration(from.overallDuration());
    to.setHeartRateTraceIndex(from.heartRateTraceIndex());
    to.setCadenceTraceIndex(from.cadenceTraceIndex());
    to.setGpsTraceIndex(from.gpsTraceIndex());
    to.setReferenceLocation(from.referenceLocation());
    to.setSplitDuration(to.splitDuration() + from.splitDuration());
    to.setElevation(to.elevation() + from.elevation());
    to.setElevationGain(to.elevationGain() + from.elevationGain());
    to.setElevationLoss(to.elevationLoss() + from.elevationLoss());
    to.setPace(to.pace() + from.pace());
    to.setSpeed(to.speed() + from.speed());
    to.setHeartRate(to.heartRate() + from.heartRate());
    to.setHeartRateZone(to.heartRateZone() + from.heartRateZone());
    to.setCadence(to.cadence() + from.cadence());
    to.setCadenceZone(to.cadenceZone() + from.cadenceZone());
    to.setSplitCrankRevolutions(to.splitCrankRevolutions() + from.splitCrankRevolutions());
    to.setGradeZone(to.gradeZone() + from.gradeZone());
    to.setGrade(to.grade() + from.grade());
}

void KVUMapTraceModel::calculateAverageSplitItemValuesForSplitItemUsingDividor(KVFSplitItem& item, std::int32_t d) {
    // Leaves the item as it is rather than dividing by zero; mergedSplitItems passes at least 1.
    if (d <= 0) return;
    const float df = static_cast<float>(d);
    // The divisor stays an integer here, so whole-number fields lose their remainder: heart rates
    // of 120 and 125 add up to 245 and give 122.
    item.setSplitDuration(item.splitDuration() / d);
    item.setHeartRate(item.heartRate() / d);
    item.setCadence(item.cadence() / d);
    item.setSplitCrankRevolutions(item.splitCrankRevolutions() / d);
    item.setHeartRateZone(item.heartRateZone() / d);
    item.setCadenceZone(item.cadenceZone() / d);
    item.setGradeZone(item.gradeZone() / d);
    item.setElevation(item.elevation() / df);
    item.setElevationGain(item.elevationGain() / df);
    item.setElevationLoss(item.elevationLoss() / df);
    item.setPace(item.pace() / df);
    // The mean of the splits' speeds, each counting equally: 4 and 6 give 5. The calculator
    // derives its pace from this value as well.
    item.setSpeed(item.speed() / df);
    item.setGrade(item.grade() / df);
}

// Goes through feet in double precision and narrows only the result to float.
float KVUMapTraceModel::meterToMiles(float meters) {
    return static_cast<float>(static_cast<double>(meters) * kFeetPerMeter / kFeetPerMile);
}

// Uses the same two constants as meterToMiles, so that the distance at which a mark is reached and
// the one at which its marker is placed agree up to rounding. One mile gives about 1609.34 m.
float KVUMapTraceModel::milesToMeter(float miles) {
    return static_cast<float>(static_cast<double>(miles) * kFeetPerMile / kFeetPerMeter);
}
