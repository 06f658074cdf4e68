/*
 * Keeps a label's text settings and works out the shown font, lines and position from them on
 * demand. No derived layout is stored, so displayFont, displayLines and textRect follow the
 * current settings and bounds. Setters ask for a redraw, and draw then runs the same calculations.
 */
#pragma once
// Static text: font, colour, alignment, a number of lines, truncation, shrinking to a minimum
// font size, a shadow, and a highlighted colour.
#include <optional>
#include <string>

#include "ui/Font.h"
#include "ui/TextMeasurer.h"
#include "ui/View.h"

namespace ui {

class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);
    std::string className() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    std::optional<Color> highlightedTextColor() const { return highlightedColor_; }
    // With no colour here, a highlighted label keeps its normal text colour.
    void setHighlightedTextColor(std::optional<Color> c) { highlightedColor_ = c; setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; setNeedsDisplay(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; setNeedsDisplay(); }
    int numberOfLines() const { return lines_; }  // 0: as many as needed
    // Negative counts are stored as 0, and the height of the bounds still limits the lines drawn.
    void setNumberOfLines(int n) { lines_ = n < 0 ? 0 : n; setNeedsDisplay(); }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    // Has an effect only while numberOfLines is 1.
    void setAdjustsFontSizeToFitWidth(bool on) { adjusts_ = on; setNeedsDisplay(); }
    float minimumFontSize() const { return minimumFontSize_; }
    // A size in points, used only while the minimum scale factor is not above zero.
    void setMinimumFontSize(float s) { minimumFontSize_ = s; setNeedsDisplay(); }
    float minimumScaleFactor() const { return minimumScale_; }
    // A fraction of the font's size: 0.5 with the default 17 points allows shrinking to 8.5. Above
    // zero it overrides minimumFontSize.
    void setMinimumScaleFactor(float f) { minimumScale_ = f; setNeedsDisplay(); }
    std::optional<Color> textShadowColor() const { return shadowColor_; }
    // No colour, or a clear one, draws no shadow.
    void setTextShadowColor(std::optional<Color> c) { shadowColor_ = c; setNeedsDisplay(); }
    Size textShadowOffset() const { return shadowOffset_; }
    void setTextShadowOffset(Size s) { shadowOffset_ = s; setNeedsDisplay(); }

    // What is shown: the font after shrinking, and the lines after wrapping and truncation.
    Font displayFont() const;
    // May hold fewer lines than numberOfLines allows, since only those that fit the height are
    // kept, though at least one for text that isn't empty.
    std::vector<std::string> displayLines() const;
    // Where the text goes in the bounds (vertically centred).
    Rect textRect() const;

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    AccessibilityRole accessibilityRole() const override { return AccessibilityRole::StaticText; }

protected:
    std::string describeExtra() const override;
    // The whole text, even where the drawn lines are truncated.
    std::string defaultAccessibilityLabel() const override { return text_; }

private:
    // Takes the font as an argument so that draw can work out the shrunk font once and use it for
    // each later step.
    std::vector<std::string> linesIn(const Font& f) const;
    Rect textRectFor(std::size_t lines, const Font& f) const;
    std::string text_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    std::optional<Color> highlightedColor_;
    bool highlighted_ = false, enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    int lines_ = 1;
    bool adjusts_ = false;
    // While this and the scale are both zero, turning on shrinking changes nothing.
    float minimumFontSize_ = 0;
    float minimumScale_ = 0;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
};

}  // namespace ui
