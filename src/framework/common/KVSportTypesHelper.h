#pragma once
// Sport types: small integers shared with the web service and stored with every ride. Names,
// images and the energy estimate of a ride. Stateless and reentrant.
#include <cstdint>
#include <string>

class KVSportTypesHelper {
public:
    KVSportTypesHelper() = delete;

    static constexpr std::int32_t kSportTypeUnset = -1;
    static constexpr std::int32_t kSportTypeRunning = 1;
    static constexpr std::int32_t kSportTypeCycling = 3;
    static constexpr std::int32_t kSportTypeMountainBiking = 4;
    static constexpr std::int32_t kSportTypeOther = 5;
    static constexpr std::int32_t kSportTypeWalking = 19;
    static constexpr std::int32_t kSportTypeRaceCycling = 22;
    static constexpr std::int32_t kSportTypeHandbiking = 36;
    static constexpr std::int32_t kSportTypeAsk = 1234;  // the rider is asked at every start

    // The localized name; "Ask" for 1234, "" for -1, the localized "Unknown" for any number
    // without a name.
    static std::string stringForSportType(std::int32_t sportType);
    // Image name of the type ("SportTypes/sportType%d.png", for the image library); the image
    // of type 5 when there is none, except for 1234, which then has none (empty text).
    static std::string imageForSportType(std::int32_t sportType);
    // The fastest average speed the calorie formulas are fed (m/s; 100 km/h). No bicycle ride
    // averages more, and the formulas are fits that grow without bound (the cycling one
    // exponentially: a car's 80 m/s for an hour would be 8e10 kcal); a faster ride is counted
    // at this speed, a large but finite figure.
    static constexpr float kMaxPlausibleAvgSpeed = 27.7777778f;

    // Kilocalories for a ride of that type: average speed m/s (at most kMaxPlausibleAvgSpeed),
    // moving time s, weight kg. Never negative; a figure that is no finite number is 0.
    static float kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(
        float avgSpeed, float timeInSeconds, float weightInKg, std::int32_t sportType, bool isMale);

    // A calorie figure as the whole-number (32-bit) columns and fields hold it: cut toward zero;
    // no number or below 0 is 0, beyond the range the largest value. Round first where wanted.
    static std::int32_t wholeKCal(double kcal);
};
