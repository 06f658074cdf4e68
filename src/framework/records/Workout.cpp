/*
 * Turns workout goals, their intervals and the pace constraints of intervals into text for display
 * and speech. Workout::toString() picks a layout by workout type. An interval describes its own
 * length and intensity, and passes the request for a target on to its first constraint unless its
 * intensity has a fixed text. The metric flag is handed down through these calls and chooses units
 * at the point of formatting; stored values stay in metres, seconds or milliseconds.
 */
#include "framework/records/Workout.h"

#include <cstdio>

#include "framework/common/KVUnitConverter.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVTrainingIntervalConstraint.h"
#include "framework/records/KVWorkoutIntervalItem.h"
#include "framework/voice/VoiceFeedbackController.h"

namespace {

// "%.1f" of v, for the formats that take a fraction (the filler knows whole numbers and texts).
std::string workoutOneDecimal(double v) {
    char buf[48];
    // snprintf cuts off a text longer than 47 characters instead of writing past the buffer.
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// The format with its first "%.1f" replaced by the number, then the rest filled.
std::string workoutFillFraction(std::string format, double v, std::initializer_list<KVFormatArg> rest) {
    const auto at = format.find("%.1f");
    // The 4 is the length of "%.1f". With 5.0 and 30, "%.1f km in %d min" first becomes "5.0 km in
    // %d min", then "5.0 km in 30 min". A translation without the token keeps its text and loses
    // only the number.
    if (at != std::string::npos) format.replace(at, 4, workoutOneDecimal(v));
    return KVFillFormat(format, rest);
}

double workoutLengthInUnits(double meters, bool metric) {
    // 5000 m gives 5.0 in kilometres and about 3.1 in miles.
    return metric ? meters / 1000.0 : KVUnitConverter::meterToMiles(static_cast<float>(meters));
}

std::string workoutUnitText(bool metric) {
    return metric ? KVLocalizedString("km", "unit km (kilometer)") : KVLocalizedString("mi", "unit mi (miles)");
}

}  // namespace

// Workout

std::string Workout::textForRepeatCount(int32_t r) {
    // 0 means a single pass and gives "1".
    if (r >= 0) return std::to_string(r + 1);
    return KVLocalizedString("Repeat Endless", "Repeat Endless");
}

std::string Workout::name() const {
    if (!name_.empty()) return name_;
    if (overallDurationInSeconds_ > 0) return KVUnitConverter::mediumStringForTimeInSeconds(overallDurationInSeconds_);
    return {};
}

std::optional<std::string> Workout::toString(bool metric) const {
    // Carries its own trailing space, so the cases below can join it without testing for an empty
    // description. The duration and calorie cases do not use it.
    const std::string prefix = description_.empty() ? std::string() : description_ + " ";
    switch (workoutType_) {
    case kTypeDistanceInTime:
        // A description takes the place of the distance: "Park" with a time of 1800 gives "Park in
        // 30 min". The integer division drops started minutes, so 1799 gives 29.
        if (!description_.empty())
            return prefix + KVFillFormat(KVLocalizedString("in %d min", "Format string workout distance and time"),
                                         {static_cast<int>(time_ / 60)});
        return metric ? workoutFillFraction(KVLocalizedString("%.1f km in %d min",
                                                           "Format string workout distance and time metric"),
                                         distance_ / 1000.0, {static_cast<int>(time_ / 60)})
                      : workoutFillFraction(KVLocalizedString("%.1f mi in %d min",
                                                           "Format string workout distance and time english"),
                                         workoutLengthInUnits(distance_, false), {static_cast<int>(time_ / 60)});
    case kTypePace: {
        char buf[32];
        // 305 seconds becomes "5:05 ": %02d keeps the leading zero of the seconds, and the
        // trailing space separates the unit text.
        std::snprintf(buf, sizeof buf, "%d:%02d ", static_cast<int>(time_ / 60), static_cast<int>(time_ % 60));
        return prefix + buf +
               (metric ? KVLocalizedString("per kilometer", "Format string workout pace metric")
                       : KVLocalizedString("per mile", "Format string workout pace english"));
    }
    case kTypeDistance: {
        // For 5000 m this is "5.0 km"; with the description "Lake" the result is "Lake (5.0 km)".
        const std::string length = workoutOneDecimal(workoutLengthInUnits(distance_, metric)) + " " + workoutUnitText(metric);
        return description_.empty() ? length : prefix + "(" + length + ")";
    }
    case kTypeDuration:
        return KVUnitConverter::largeStringForTimeInSeconds(static_cast<int32_t>(time_));
    case kTypeCalories:
        return std::to_string(kCal_) + " " + KVLocalizedString("cal", "unit cal (calories)");
    case kTypeInterval:
        // An empty description gives an empty string here, which callers can tell from the
        // std::nullopt of an unknown type.
        return description_;
    default:
        return std::nullopt;
    }
}

// KVWorkoutIntervalItem

std::string KVWorkoutIntervalItem::intensityString() const {
    // kWarmUp and kCoolDown have no case and get the empty label.
    switch (intensity_) {
    case kSlow: return KVLocalizedString("Slow", "Slow");
    case kSteady: return KVLocalizedString("Steady", "Steady");
    case kFast: return KVLocalizedString("Fast", "Fast");
    case kActiveBreak: return KVLocalizedString("Active Break", "Active Break");
    case kRaceDistance:
    case kRaceDuration: return KVLocalizedString("Race", "Race");
    case kWalk: return KVLocalizedString("Walk", "Walk");
    case kRunComfortablePace: return KVLocalizedString("Run", "Run");
    case kTestRace: return KVLocalizedString("Test Race", "Test Race");
    default: return {};
    }
}

std::string KVWorkoutIntervalItem::voiceFeedbackStringForMetric(bool metric) const {
    std::string length;
    // A duration is stored in milliseconds and spoken in whole seconds: 90500 becomes 90. An
    // unknown base leaves the length empty.
    if (base_ == kBaseDistance)
        length = VoiceFeedbackController::getDistanceTextIsMetric(static_cast<int32_t>(value_), metric);
    else if (base_ == kBaseDuration)
        length = VoiceFeedbackController::getDurationText(static_cast<int32_t>(value_ / 1000));
    // Returns before a word is chosen, because a race puts its length between two words instead of
    // in front of one.
    if (intensity_ == kRaceDistance || intensity_ == kRaceDuration) return "race1 " + length + " race2";
    // These words are fixed and not localized, unlike the labels of intensityString(). Warm-up and
    // cool-down keep the empty word.
    const char* word = "";
    switch (intensity_) {
    case kSlow: word = "slow"; break;
    case kSteady: word = "steady"; break;
    case kFast: word = "fast"; break;
    case kActiveBreak: word = "activeBreak"; break;
    case kWalk: word = "walk"; break;
    case kRunComfortablePace: word = "runComfortablePace"; break;
    case kTestRace: word = "testRace"; break;
    default: break;
    }
    return "newInterval " + length + " " + word;
}

std::optional<std::string> KVWorkoutIntervalItem::descriptionForMetric(bool metric) const {
    std::string length;
    // 400 m at kFast gives "0.4 km" followed by the localized label.
    if (base_ == kBaseDistance)
        length = workoutOneDecimal(workoutLengthInUnits(value_, metric)) + " " + (metric ? "km" : "mi");
    else if (base_ == kBaseDuration)
        length = KVUnitConverter::mediumStringForTimeInSeconds(static_cast<int32_t>(value_ / 1000));
    else
        return std::nullopt;
    return length + " " + intensityString();
}

std::optional<std::string> KVWorkoutIntervalItem::constraintsStringForMetric(bool metric) const {
    switch (intensity_) {
    case kActiveBreak:
        return KVLocalizedString("Stay in movement. Don't sit around. Keep your body warm.",
                                 "Description for a active break workout interval.");
    // An empty text, not std::nullopt: callers that test only has_value() see a walk as having a
    // text.
    case kWalk: return std::string();
    case kRunComfortablePace:
        return KVLocalizedString("Target Pace: Your own comfortable pace.",
                                 "Description for running at a comfortable pace.");
    default:
        // Only the first constraint is described; later ones are ignored. The null test must come
        // before the call below.
        if (constraints_.empty() || !constraints_.front()) return std::nullopt;
        return constraints_.front()->descriptionForMetric(metric);
    }
}

bool KVWorkoutIntervalItem::isShortWorkoutInterval() const {
    // Both limits are inclusive: exactly 1000 m or 300000 ms still counts as short. An unknown
    // base is never short.
    if (base_ == kBaseDistance) return value_ <= 1000.0;
    if (base_ == kBaseDuration) return value_ <= 300000.0;
    return false;
}

// KVTrainingIntervalConstraint

std::string KVTrainingIntervalConstraint::descriptionForMetric(bool metric) const {
    if (constraintType_ == kTypeNotSet) return {};
    if (constraintType_ != kTypePace) return "UNKNOWN CONSTRAINT TYPE";
    // Limits are stored in milliseconds per kilometre, while the formatter takes a speed. 320000
    // becomes 320 s per km, then 3.125 m/s, which is formatted as a pace in the chosen unit.
    auto pace = [metric](float msPerKm) {
        return KVUnitConverter::meterPerSecondToPaceStringIsMetric(
            KVUnitConverter::pacePerKMToMeterPerSeconds(msPerKm * 0.001f), metric);
    };
    const std::string unit = metric ? KVLocalizedString("min/km", "unit min/km (minutes per kilometer)")
                                    : KVLocalizedString("min/mi", "unit min/mi (minutes per mile)");
    // A negative value means the limit is absent; 0 counts as set.
    const bool hasMin = minValue_ >= 0, hasMax = maxValue_ >= 0;
    // maxValue_ is written first: with maxValue_ 300000 and minValue_ 330000 the metric range runs
    // from 5:00 to 5:30.
    if (hasMin && hasMax)
        return KVLocalizedString("Target Pace", "Target Pace") + ": " + pace(maxValue_) + " - " + pace(minValue_) +
               " " + unit;
    if (hasMin)
        return KVFillFormat(KVLocalizedString("Target Pace: min. %@",
                                              "format string, a minimum target pace of ... token will be replaced "
                                              "with pace string, eg. 'Target Pace: min. 05:20 min/km'"),
                            {pace(minValue_) + " " + unit});
    if (hasMax)
        return KVFillFormat(KVLocalizedString("Target Pace: max. %@",
                                              "format string, a maximum target pace of ... token will be replaced "
                                              "with pace string, eg. 'Target Pace: max. 05:20 min/km'"),
                            {pace(maxValue_) + " " + unit});
    // A pace constraint with neither limit gives an empty text, which constraintsStringForMetric()
    // passes on as a present value.
    return {};
}
