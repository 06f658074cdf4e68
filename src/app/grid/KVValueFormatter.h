#pragma once
// A value formatter turns one live number of the ride screen into the texts a grid cell shows:
// the whole part, the decimal separator, the fraction (or none) and the unit, each in the
// user's unit system at the moment of use. The cell's number view hands every new value in
// (setSessionValue) and reads the texts back. The base shows two decimals; subclasses convert
// from their base unit when the value is set and show "-" where a value means "no reading".
// Formatters are named by class in the cell catalogue, so every one is made by name without
// arguments. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class KVValueFormatter {
public:
    KVValueFormatter() = default;
    virtual ~KVValueFormatter() = default;
    KVValueFormatter(const KVValueFormatter&) = delete;
    KVValueFormatter& operator=(const KVValueFormatter&) = delete;

    // The formatter of that class ("KVValueDistanceFormatter"), or null for an unknown name.
    static std::shared_ptr<KVValueFormatter> formatterWithClassName(std::string_view name);

    // The value in the formatter's display unit, after the subclass's conversion.
    float sessionValue() const { return sessionValue_; }
    virtual void setSessionValue(float value) { sessionValue_ = value; }

    virtual std::string intString() const;
    // Nothing for a formatter of whole numbers, so no separator is shown either.
    virtual std::optional<std::string> seperatorString() const;
    virtual std::optional<std::string> fractionString() const;
    // Follows the unit system and the looked-up texts, and nothing else (unitText keeps it).
    virtual std::string localizedUnitString() const { return {}; }
    // localizedUnitString, asked again only when the unit system or the texts changed: a cell
    // shows its unit anew with every value.
    const std::string& unitText() const;

    // Changes whenever something other than the value, the unit system or the looked-up texts
    // changes what the texts read (a cell marking its value invalid): a number view that
    // skips an unchanged value compares it too.
    std::uint32_t textState() const { return textState_; }
    // Marks the value invalid (the grade and the climb rate then read "-"); others ignore it.
    virtual void setIsInvalid(bool invalid) { (void)invalid; }

    // The user's unit system now: the settings object the framework runs with (the framework
    // manager's), metric while there is none.
    static bool isMetric();

protected:
    // Formatters of whole numbers answer no separator and no fraction.
    void setWholeNumbers() { wholeNumbers_ = true; }
    // Whole-number texts: the value rounded half away from zero in single precision and
    // printed without fraction; a rounded -0 reads "0", no number reads "-".
    static std::string wholeNumberText(float value);
    void textsChanged() { ++textState_; }

    float sessionValue_ = 0;

private:
    bool wholeNumbers_ = false;
    std::uint32_t textState_ = 0;
    mutable std::string unitText_;
    mutable bool unitMetric_ = false;
    mutable std::uint64_t unitGeneration_ = 0;  // none kept yet

};
