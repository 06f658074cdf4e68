/*
 * Holds the progress, a style fixed at construction and two optional colours; setting the progress
 * or a colour asks for a redraw, which reads them afresh.
 */
#pragma once
// A bar filled to a progress between 0 and 1.
#include <optional>

#include "ui/View.h"

namespace ui {

class ProgressView : public View {
public:
    enum class Style { Default, Bar };
    explicit ProgressView(Style style = Style::Default);
    std::string className() const override { return "ProgressView"; }
    float progress() const { return progress_; }
    void setProgress(float p, bool animated = false);  // clamped to 0-1
    Style progressViewStyle() const { return style_; }
    std::optional<Color> progressTintColor() const { return tint_; }
    void setProgressTintColor(std::optional<Color> c) { tint_ = c; setNeedsDisplay(); }
    std::optional<Color> trackTintColor() const { return track_; }
    void setTrackTintColor(std::optional<Color> c) { track_ = c; setNeedsDisplay(); }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    Style style_;
    float progress_ = 0;
    // Empty means that draw uses its own colour: blue for the bar, light grey for the track.
    std::optional<Color> tint_, track_;
};

}  // namespace ui
