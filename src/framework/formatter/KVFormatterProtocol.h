#pragma once
#include <cmath>
// The shared interface of the value formatters: one stored value (a number object in metres,
// m/s, seconds, seconds per metre, kilograms, centimetres, kilocalories or degrees) in, the
// text a screen shows out, metric or imperial, optionally with the localized unit and with
// the separators of a given locale.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/formatter/KVFormatterLocale.h"
#include "platform/Value.h"

class KVFormatterProtocol {
public:
    virtual ~KVFormatterProtocol() = default;
    // Nothing when the value is no number or lies outside the formatter's range.
    virtual std::optional<std::string> stringForObjectValue(const platform::Value& value) const = 0;
    // The unit text the formatter would use for the value.
    virtual std::optional<std::string> unit(const platform::Value& value) const = 0;
    // Integer parts of the text (hours, minutes, seconds; feet, inches); most answer nothing.
    virtual std::optional<std::vector<std::int64_t>> components(const platform::Value& value) const;
};

// Style, unit flag, unit system and locale: the configuration most formatters share.
class KVUnitFormatter : public KVFormatterProtocol {
public:
    KVUnitFormatter() = default;
    KVUnitFormatter(int style, bool isMetric) : style_(style), metric_(isMetric) {}
    KVUnitFormatter(int style, bool isMetric, bool usingUnit) : style_(style), unit_(usingUnit), metric_(isMetric) {}
    KVUnitFormatter(int style, bool isMetric, const KVFormatterLocale& locale)
        : style_(style), metric_(isMetric), locale_(std::make_shared<const KVFormatterLocale>(locale)) {}
    KVUnitFormatter(int style, bool isMetric, const KVFormatterLocale& locale, bool usingUnit)
        : style_(style), unit_(usingUnit), metric_(isMetric),
          locale_(std::make_shared<const KVFormatterLocale>(locale)) {}

    int style() const { return style_; }
    void setStyle(int style) { style_ = style; }
    bool usingUnit() const { return unit_; }
    void setUsingUnit(bool unit) { unit_ = unit; }
    bool metric() const { return metric_; }
    void setMetric(bool metric) { metric_ = metric; }
    // Null: the current locale at each call.
    const std::shared_ptr<const KVFormatterLocale>& locale() const { return locale_; }
    void setLocale(std::shared_ptr<const KVFormatterLocale> locale) { locale_ = std::move(locale); }

protected:
    std::shared_ptr<const KVFormatterLocale> symbols() const {
        return locale_ ? locale_ : KVFormatterLocale::currentShared();
    }

    int style_ = 1;
    bool unit_ = false;
    bool metric_ = true;
    std::shared_ptr<const KVFormatterLocale> locale_;
};

// "decimal, 0 digits", "exactly 1", "exactly 2", else the decimal style's defaults.
inline KVNumberStyle KVDecimalStyleFor(int style, bool grouping = true) {
    if (style >= 0 && style <= 2) return KVNumberStyle::decimalDigits(style, grouping);
    return KVNumberStyle::decimal();
}

// Reading number objects: nothing for anything but a number.
std::optional<float> KVReadFloat(const platform::Value& value);

// The whole number a live grade or climb rate shows: halves away from zero, so a descent reads
// as steep as the same climb (-0.5 m/s is "-30 m/min", a -10 % descent "-10 %"), and never "-0".
inline float KVRoundedWhole(float v) {
    const float r = std::round(v);
    return r == 0.0f ? 0.0f : r;
}
std::optional<double> KVReadDouble(const platform::Value& value);
// Whole number as the phone's intValue reads it: truncated, saturated to 32 bits.
std::optional<std::int32_t> KVReadInt(const platform::Value& value);
