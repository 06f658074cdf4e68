/*
 * Keeps one flag for the state and pins the size, since both the frame setter and the size query
 * answer 79 x 27.
 */
#pragma once
// An on/off switch; a tap flips it and sends ValueChanged.
#include <optional>

#include "ui/Control.h"

namespace ui {

class Switch : public Control {
public:
    Switch();
    explicit Switch(const Rect& frame);  // its size is always 79 x 27
    std::string className() const override { return "Switch"; }
    bool isOn() const { return on_; }
    // Redraws without sending ValueChanged; the animated flag has no effect.
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> c) { onTint_ = c; setNeedsDisplay(); }
    void setFrame(const Rect& f) override;
    Size sizeThatFits(Size) const override { return {79, 27}; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

protected:
    void endTrackingWithTouch(const Touch& touch) override;
    std::string describeExtra() const override { return on_ ? "on" : "off"; }

private:
    bool on_ = false;
    // When empty, the "on" track gets its built-in blue; the "off" track never uses this.
    std::optional<Color> onTint_;
};

}  // namespace ui
