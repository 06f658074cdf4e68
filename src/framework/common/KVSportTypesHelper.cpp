/*
 * Turns sport type numbers into display names, image names and energy figures. One constant table
 * ties each known number to its text key and to the rule that estimates its calories. The estimate
 * caps the speed, finds the rule, and either works out the energy directly or multiplies weight
 * and minutes by a coefficient that may depend on speed. Numbers missing from the table still get
 * a name, an image and a default rule. Nothing is stored between calls, and wholeKCal turns a
 * figure into a bounded integer.
 */
#include "framework/common/KVSportTypesHelper.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "framework/common/KVLocalization.h"
#include "framework/common/KVUnitConverter.h"
#include "platform/Paths.h"

namespace {

// PerMinute, P1 and P2 are worked out in the calorie method itself, the others in coefficient(). A
// rule added here needs a case in one of the two, or it falls through to a coefficient of 0 and
// yields no calories.
enum class Rule { A, A9, B, B11, C, D, E, X, X3, S, G, Constant, PerMinute, P1, P2 };

// The key is both the lookup key and, through the localization fallback, the text shown when no
// translation exists. The parameter is read for Constant and PerMinute rows and is 0 elsewhere.
struct SportType {
    std::int32_t type;
    const char* key;
    const char* comment;  // the key when null
    Rule rule;
    // For Constant it is kcal per kg and minute; for PerMinute it is kcal per minute for 100 kg of
    // body weight.
    double parameter;     // the constant, or g of the per-minute rule
};

// clang-format off
constexpr SportType kSportTypes[] = {
    {1, "Running", "Activity Running", Rule::A, 0},
    {2, "Nordic Walking", "Activity Nordic Walking", Rule::B, 0},
    {3, "Cycling", "Activity Cycling", Rule::X, 0},
    {4, "Mountain Biking", "Activity Mountain Biking", Rule::P1, 0},
    {5, "Other", "Activity Other", Rule::B, 0},
    {6, "Inline Skating", "Activity Skating", Rule::D, 0},
    {7, "Hiking", "Activity Hiking", Rule::Constant, 0.07},
    {8, "Cross-country Skiing", nullptr, Rule::C, 0},
    {9, "Skiing", nullptr, Rule::Constant, 0.106},
    {10, "Snowboarding", nullptr, Rule::Constant, 0.106},
    {11, "Motorbiking", nullptr, Rule::G, 0},
    {12, "Driving", nullptr, Rule::G, 0},
    {13, "Snowshoeing", nullptr, Rule::Constant, 0.166},
    {14, "Treadmill", nullptr, Rule::A, 0},
    {15, "Ergometer", nullptr, Rule::X, 0},
    {16, "Elliptical", nullptr, Rule::A9, 0},
    {17, "Rowing", nullptr, Rule::E, 0},
    {18, "Swimming", nullptr, Rule::S, 0},
    {19, "Walking", "Activity Walking", Rule::PerMinute, 6.044444},
    {20, "Riding", nullptr, Rule::PerMinute, 13.68888},
    {21, "Golfing", nullptr, Rule::PerMinute, 8.622222},
    {22, "Race Cycling", "Activity Race Cycling", Rule::P2, 0},
    {23, "Tennis", nullptr, Rule::Constant, 0.1151},
    {24, "Badminton", nullptr, Rule::Constant, 0.1151},
    {25, "Squash", nullptr, Rule::Constant, 0.152},
    {26, "Yoga", nullptr, Rule::Constant, 0.0578},
    {27, "Aerobics", nullptr, Rule::Constant, 0.1154},
    {28, "Martial Arts", nullptr, Rule::Constant, 0.108},
    {29, "Sailing", nullptr, Rule::Constant, 0.0467},
    {30, "Windsurfing", nullptr, Rule::Constant, 0.0507},
    {31, "Pilates", nullptr, Rule::Constant, 0.0542},
    {32, "Rock Climbing", nullptr, Rule::Constant, 0.183},
    {33, "Frisbee", nullptr, Rule::Constant, 0.053},
    {34, "Strength Training", nullptr, Rule::Constant, 0.0926},
    {35, "Volleyball", nullptr, Rule::Constant, 0.0588},
    {36, "Handbiking", nullptr, Rule::X, 0},
    {37, "Cross Skating", nullptr, Rule::C, 0},
    {38, "Soccer", nullptr, Rule::Constant, 0.1402},
    {39, "Smovey Walking", nullptr, Rule::B11, 0},
    {40, "Smovey Gym", nullptr, Rule::Constant, 0.1154},
    {41, "Skike", nullptr, Rule::C, 0},
    {42, "Surfing", nullptr, Rule::Constant, 0.0507},
    {43, "Kite Surfing", nullptr, Rule::Constant, 0.106},
    {44, "Kayaking", nullptr, Rule::Constant, 0.0992},
    {45, "Basketball", nullptr, Rule::Constant, 0.194},
    {46, "Spinning", nullptr, Rule::Constant, 0.1168},
    {47, "Paragliding", nullptr, Rule::Constant, 0.0467},
    {48, "Wakeboarding", nullptr, Rule::Constant, 0.1058},
    {49, "Freecrossen", nullptr, Rule::X3, 0},
    {50, "Diving", nullptr, Rule::Constant, 0.15067},
    {51, "Table Tennis", nullptr, Rule::Constant, 0.070667},
    {52, "Handball", nullptr, Rule::Constant, 0.1719},
    {53, "Back-country Skiing", nullptr, Rule::C, 0},
    {54, "Ice Skating", nullptr, Rule::D, 0},
    {55, "Sledding", "Sport type Sledding", Rule::Constant, 0.1168},
    {56, "Snowman Building", "Sport type snowman building", Rule::Constant, 0.1336},
    {57, "Snowball Fight", "Sport type snowball fight", Rule::Constant, 0.2098},
    {58, "Curling", nullptr, Rule::PerMinute, 6.044444},
    {59, "Ice Stock", "Sport type ice stock", Rule::PerMinute, 6.044444},
    {60, "Biathlon", nullptr, Rule::C, 0},
    {61, "Kite Skiing", nullptr, Rule::Constant, 0.106},
    {62, "Speed Skiing", nullptr, Rule::Constant, 0.106},
    {67, "American Football", nullptr, Rule::Constant, 0.1342},
    {68, "Baseball", nullptr, Rule::Constant, 0.08598},
    {69, "Crossfit", nullptr, Rule::Constant, 0.0926},
    {70, "Dancing", nullptr, Rule::Constant, 0.08378},
    {71, "Ice Hockey", nullptr, Rule::Constant, 0.11464},
    {72, "Skateboard", nullptr, Rule::Constant, 0.084},
    {73, "Zumba", nullptr, Rule::Constant, 0.08378},
    {74, "Gymnastics", nullptr, Rule::Constant, 0.06667},
    {75, "Rugby", nullptr, Rule::Constant, 0.16755},
    {76, "Standup Paddling", nullptr, Rule::Constant, 0.0992},
};
// clang-format on

const SportType* find(std::int32_t type) {
    // A search, not an index: the numbers start at 1 and jump from 62 to 67. The pointer refers to
    // the constant table and stays valid for the whole run.
    for (const SportType& s : kSportTypes)
        if (s.type == type) return &s;
    return nullptr;
}

// V x (V x a) + V x b + k, left to right, in double.
double polynomial(double V, double a, double b, double k) { return V * (V * a) + V * b + k; }

// Gives kcal per kg of body weight and minute. The speed comes in twice, v in metres per second
// and V in miles per hour, and each formula must use the one its numbers were made for.
float coefficient(Rule rule, double param, float v, float V, bool isMale) {
    switch (rule) {
        // At 6 mph: 0.0864 - 0.0624 + 0.1408 = 0.1648.
        case Rule::A: return static_cast<float>(polynomial(V, 0.0024, -0.0104, 0.1408));
        case Rule::A9: return static_cast<float>(polynomial(V, 0.0024, -0.0104, 0.1408) * 0.9);
        case Rule::B: return static_cast<float>(polynomial(V, 0.008, -0.0301, 0.0822));
        // The inner cast rounds the rule B value to float before the factor 1.1; without it the
        // last digits of the result can differ.
        case Rule::B11: return static_cast<float>(static_cast<double>(static_cast<float>(polynomial(V, 0.008, -0.0301, 0.0822))) * 1.1);
        case Rule::C: return static_cast<float>(V * 0.0153 + 0.0619);
        case Rule::D: return static_cast<float>(V * 0.0116734 + 0.04);
        case Rule::E: return static_cast<float>(V * 0.0329 + 0.0338);
        case Rule::X: return static_cast<float>(0.0207 * std::pow(2.71828, 0.125 * V));
        case Rule::X3: return static_cast<float>(0.0207 * std::pow(2.71828, 0.125 * (V + 3.7282)));
        // The one rule here that reads v instead of V. At 1 m/s it gives 65.6168 x 0.0037 -
        // 0.0006, about 0.242.
        case Rule::S:
            // Also a speed that is not a number takes the resting value.
            if (v > 0) return static_cast<float>(static_cast<double>(static_cast<float>(v * 65.6168)) * 0.0037 - 0.0006);
            return 0.232f;
        // Speed plays no part, and this is the one place where isMale changes the figure.
        case Rule::G: return isMale ? 0.0166667f : 0.0150000295f;
        case Rule::Constant: return static_cast<float>(param);
        default: return 0;
    }
}

// Multiplies speed by resistance to get power, then scales by time. R is the weight of rider plus
// m kilograms times r; to it come a part linear in speed (a) and one that grows with its square
// (d), while e raises the total. With the P2 numbers, 70 kg at 10 m/s gives R of about 3.83 and P
// of about 501, so 3600 seconds yield about 1960 kcal.
float powerRule(double m, double r, double d, double a, double e, float v, float t, float w) {
    const float R = static_cast<float>((w + m) * 9.81 * r);
    const float P = static_cast<float>((v * e) * (v * a + (v * (v * d) + R)));
    return (P * t) / 921.0f;
}

}  // namespace

// The two special values are tested before the table, so unset stays blank instead of reading
// "Unknown".
std::string KVSportTypesHelper::stringForSportType(std::int32_t sportType) {
    if (sportType == kSportTypeUnset) return "";
    if (sportType == kSportTypeAsk) return KVLocalizedStringWithComment("Ask", "Ask");
    if (const SportType* s = find(sportType)) return KVLocalizedStringWithComment(s->key, s->comment ? s->comment : s->key);
    return KVLocalizedStringWithComment("Unknown", "Unknown");
}

// Looks for a bitmap, then a drawing, in both folders, and returns the ".png" name even when only
// the SVG exists. The special "ask" value is tested after the search, so an image of its own would
// win; without one it gets "". Other types without an image share that of type 5.
std::string KVSportTypesHelper::imageForSportType(std::int32_t sportType) {
    const std::string stem = "SportTypes/sportType" + std::to_string(sportType);
    // Images live in the resources folder or its "images" folder (where the image library looks);
    // those of our own drawing are SVGs, asked for by their bitmap name.
    const std::filesystem::path resources = platform::Paths::resources();
    // Receives file system errors, so a folder that cannot be read counts as having no image
    // instead of throwing.
    std::error_code ec;
    for (const char* ext : {".png", ".svg"})
        if (std::filesystem::exists(resources / (stem + ext), ec) || std::filesystem::exists(resources / "images" / (stem + ext), ec))
            return stem + ".png";
    if (sportType == kSportTypeAsk) return "";
    return "SportTypes/sportType5.png";
}

// Caps the speed, picks the rule and computes in kcal. Types not in the table use rule B, the same
// as type 5. The result is never negative, infinite or NaN: such figures become 0 at the end,
// where the negated comparison also catches NaN.
float KVSportTypesHelper::kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(
    float avgSpeed, float timeInSeconds, float weightInKg, std::int32_t sportType, bool isMale) {
    // A speed that is not a number stays one (the swimming rule gives it its resting value).
    const float v = avgSpeed > kMaxPlausibleAvgSpeed ? kMaxPlausibleAvgSpeed : avgSpeed;
    const float t = timeInSeconds;
    const float w = weightInKg;
    const SportType* s = find(sportType);
    const Rule rule = s ? s->rule : Rule::B;  // unnamed and unknown types
    const double param = s ? s->parameter : 0;

    float kcal;
    switch (rule) {
        // Depends on time and weight alone. Walking for 3600 seconds at 70 kg: 70 x 6.044444 / 100
        // is about 4.23 kcal a minute, so about 254 kcal.
        case Rule::PerMinute: kcal = static_cast<float>(t * (w * param / 100.0) / 60.0); break;
        case Rule::P1:
            kcal = powerRule(14, 0.04458565408587456, 0.3258625978010848, 0.09992009587217894, 1.025, v, t, w);
            break;
        case Rule::P2: kcal = powerRule(8, 0.005, 0.4385776184647723, 0.1, 1.03, v, t, w); break;
        // The remaining rules share one formula, weight x minutes x coefficient, and differ in the
        // coefficient.
        default: {
            const float V = KVUnitConverter::mpsToMph(v);
            const float c = coefficient(rule, param, v, V, isMale);
            // The factor 0.0166667 turns seconds into minutes. Running for 3600 seconds at 70 kg
            // and 6 mph gives 70 x 60 x 0.1648, about 692 kcal.
            kcal = static_cast<float>(static_cast<double>(w) * ((static_cast<double>(t) * 0.0166667) * c));
        }
    }
    // Inputs from outside (a weight, a time) can still make any rule's figure no number.
    if (!(kcal >= 0) || !std::isfinite(kcal)) return 0;
    return kcal;
}

// Cuts the fraction off instead of rounding, so 253.9 becomes 253. Zero, negative values and NaN
// give 0.
std::int32_t KVSportTypesHelper::wholeKCal(double kcal) {
    if (!(kcal > 0)) return 0;
    constexpr double top = std::numeric_limits<std::int32_t>::max();
    // Converting a double beyond the integer's range is undefined in C++, so large values,
    // infinity included, stop at the maximum before the cast.
    return kcal >= top ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(kcal);
}
