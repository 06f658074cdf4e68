#pragma once
// Conversions between the stored units (metres, m/s, milliseconds, kilograms, centimetres,
// degrees Celsius) and the ones a user sees, and the display texts of durations, paces,
// heights, angles and dates. Stateless; every operation is reentrant.
#include <cstdint>
#include <string>

#include "platform/Value.h"

class KVUnitConverter {
public:
    KVUnitConverter() = delete;

    // Numbers: single precision in and out, computed in double with these constants.
    static float mpsToKph(float v);
    static float mpsToMph(float v);
    static float kphToMps(float v);
    static float mphToMps(float v);
    static float meterToFeet(float v);
    static float meterToYards(float v);
    static float yardsToMeter(float v);
    static float meterToMiles(float v);
    static float milesToMeter(float v);
    static float pacePerMeterToPacePerMile(float v);
    static float pacePerKMToMeterPerSeconds(float v);
    static std::int32_t meterPerSecondToSecondsPerKilometer(float v);
    static std::int32_t meterPerSecondToSecondsPerMile(float v);
    static float lbToKg(float v);
    static float kgToLb(float v);
    static float temperatureFtoC(float v);
    static float temperatureCtoF(float v);
    static float feetToCm(float v);
    static float cmToInch(float v);
    static float inchToCm(float v);

    // Dates in the current locale's short styles and the local time zone. Seconds since 1970 in
    // 64 bits: 32 would wrap in January 2038.
    static std::string getShortDateAndTimeStringFromUnixTimestampSeconds(std::int64_t seconds);
    static std::string getShortDateStringFromUnixTimestampSeconds(std::int64_t seconds);
    static std::string getShortTimeStringFromUnixTimestampSeconds(std::int64_t seconds);

    // Clock texts from milliseconds.
    static std::string stringFromDuration(std::int32_t ms);      // mm:ss, hh:mm:ss from one hour on
    static std::string hhmmssStringFromDuration(std::int32_t ms);
    static std::string hhmmStringFromDuration(std::int32_t ms);
    static std::string mmssStringFromDuration(std::int32_t ms);  // minutes not wrapped
    static std::string meterPerSecondToPaceStringIsMetric(float mps, bool isMetric);

    // Word texts from whole seconds; each format has one integer placeholder.
    static std::string stringForTimeInSecondsWithHourStrMinuteStrAndSecondStr(
        std::int32_t seconds, const std::string& hourFormat, const std::string& minuteFormat,
        const std::string& secondFormat);
    static std::string largeStringForTimeInSeconds(std::int32_t seconds);
    static std::string mediumStringForTimeInSeconds(std::int32_t seconds);

    static std::string stringForHeightInMetricFormat(float centimetres, bool metric);
    static std::string displayStringForDegree(double degrees);

    // How long ago the date lies, against the main loop's clock.
    static std::string creationStringForDate(const platform::Date& date);
    // The same for an age in seconds (negative: in the future).
    static std::string creationStringForAge(double seconds);
};
