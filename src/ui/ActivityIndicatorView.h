#pragma once
// The spinning wheel; hidden while stopped unless told otherwise. It turns on the main clock.
#include <cstdint>
#include <optional>

#include "ui/View.h"

namespace ui {

class ActivityIndicatorView : public View {
public:
    enum class Style { WhiteLarge, White, Gray };
    explicit ActivityIndicatorView(Style style = Style::White);
    ~ActivityIndicatorView() override;
    std::string className() const override { return "ActivityIndicatorView"; }

    Style activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(Style s);
    std::optional<Color> color() const { return color_; }
    void setColor(std::optional<Color> c) { color_ = c; setNeedsDisplay(); }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);
    // Animating turns the spokes 12 times a second, but only while the view is in a window: a
    // spinner left on a screen that was replaced costs nothing.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    int step() const { return step_; }  // 0-11, which spoke is brightest

    Size sizeThatFits(Size) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    void didMoveToWindow() override;

private:
    void updateTimer();

    Style style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    std::uint64_t timer_ = 0;
    bool animating_ = false;
    int step_ = 0;
};

}  // namespace ui
