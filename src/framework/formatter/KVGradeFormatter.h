/*
 * Adds a choice of degrees or percent to the shared formatter settings. The inherited constructors
 * leave it at Degrees; the two declared here take it just ahead of the unit flag.
 */
#pragma once
// Grades from degrees of inclination: whole degrees or percent, clamped to +-999.
#include "framework/formatter/KVFormatterProtocol.h"

class KVGradeFormatter : public KVUnitFormatter {
public:
    enum UnitType { Degrees = 0, Percent = 1 };

    using KVUnitFormatter::KVUnitFormatter;
    // The initialisers with a unit type.
    KVGradeFormatter(int style, bool isMetric, int unitType, bool usingUnit)
        : KVUnitFormatter(style, isMetric, usingUnit), unitType_(unitType) {}
    KVGradeFormatter(int style, bool isMetric, const KVFormatterLocale& locale, int unitType, bool usingUnit)
        : KVUnitFormatter(style, isMetric, locale, usingUnit), unitType_(unitType) {}

    int unitType() const { return unitType_; }
    void setUnitType(int type) { unitType_ = type; }

    std::optional<std::string> stringForObjectValue(const platform::Value& value) const override;
    std::optional<std::string> unit(const platform::Value& value) const override;

private:
    // Held as a plain int; the formatter tests for Percent alone, so any other number acts as
    // Degrees.
    int unitType_ = Degrees;
};
