#pragma once
// A number as a grid cell shows it: the whole part in a large font, then the separator and
// fraction in a font two thirds that size, raised onto the same baseline. The fraction is
// dropped while the whole part is three or more characters long (123.4 shows 123), and
// comes back when it is short again. The texts come from the cell's value formatter.
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/grid/KVValueFormatter.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/View.h"

class KVDataLabelView : public ui::View {
public:
    static constexpr float kFractionScale = 0.66f;  // of the whole part's point size
    static constexpr std::size_t kLongestWithFraction = 2;  // characters of the whole part

    KVDataLabelView(const ui::Rect& frame, const ui::Font& font, std::shared_ptr<KVValueFormatter> formatter,
                    bool glossy);
    std::string className() const override { return "KVDataLabelView"; }

    float value() const { return value_; }
    void setValue(float value);

    const ui::Font& font() const { return font_; }
    void setFont(const ui::Font& font);
    const ui::Color& textColor() const { return textColor_; }
    void setTextColor(const ui::Color& color);
    ui::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(ui::TextAlignment alignment);
    void setFrame(const ui::Rect& frame) override;  // then setFrames
    void setFrames();

    bool isGlossy() const { return glossy_; }
    ui::Label& intValueLabel() { return *intLabel_; }
    // Present only while the fraction is shown.
    const std::shared_ptr<ui::Label>& decimalValueLabel() const { return decimalLabel_; }
    const std::shared_ptr<KVValueFormatter>& valueFormatter() const { return formatter_; }
    void setValueFormatter(std::shared_ptr<KVValueFormatter> formatter) {
        formatter_ = std::move(formatter);
        shown_.reset();
    }
    bool isDecimalLabelHidden() const { return decimalHidden_; }

private:
    std::shared_ptr<ui::Label> makeLabel() const;
    void makeDecimalLabel();

    float value_ = 0;
    ui::Font font_;
    ui::Color textColor_ = ui::Color::black();
    ui::TextAlignment alignment_ = ui::TextAlignment::Right;
    bool glossy_ = false;
    std::shared_ptr<ui::Label> intLabel_;
    std::shared_ptr<ui::Label> decimalLabel_;
    std::shared_ptr<KVValueFormatter> formatter_;
    bool decimalHidden_ = false;
    // What the texts on show were made from: the same again makes the same texts.
    struct Shown {
        float value;
        bool metric;
        std::uint64_t textsGeneration;
        std::uint32_t textState;
        // By bits: -0 and 0 may read differently.
        bool operator==(const Shown& o) const {
            return std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(o.value) && metric == o.metric &&
                   textsGeneration == o.textsGeneration && textState == o.textState;
        }
    };
    std::optional<Shown> shown_;
};
