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
    // Kilocalories for a ride of that type: average speed m/s, moving time s, weight kg.
    static float kCalForAvgSpeedInMeterPerSecondsTimeInSecondsWeightInKgSportTypeAndIsMale(
        float avgSpeed, float timeInSeconds, float weightInKg, std::int32_t sportType, bool isMale);
};
