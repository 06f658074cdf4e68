/*
 * Draws a two-state control of fixed size; a touch that ends on or near it flips the state through
 * setOn and then sends ValueChanged, which setOn alone does not do.
 */
#include "ui/Switch.h"

#include "ui/GraphicsContext.h"

namespace ui {

Switch::Switch() : Switch(Rect{}) {}

// The width and height passed in are dropped: Rect{10, 5, 200, 50} becomes 79 x 27 at (10, 5).
Switch::Switch(const Rect& frame) : Control(Rect{frame.x(), frame.y(), 79, 27}) { setOpaque(false); }

void Switch::setFrame(const Rect& f) { Control::setFrame({f.x(), f.y(), 79, 27}); }

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTrackingWithTouch(const Touch& touch) {
    // The negative inset widens the accepted area, so a finger lifted just outside still flips the
    // switch.
    if (!bounds().insetBy(-kTrackingSlop, -kTrackingSlop).contains(touch.locationIn(this))) return;
    setOn(!on_, true);
    sendActionsForControlEvents(ValueChanged);
}

void Switch::draw(GraphicsContext& ctx, const Rect& b) {
    Color track = on_ ? onTint_.value_or(Color::rgb255(0, 127, 234)) : Color::white(0.93f);
    ctx.setFillColor(track);
    ctx.fill(Path::roundedRect(b, b.height() / 2), FillRule::Winding);
    ctx.setStrokeColor(Color::gray());
    ctx.stroke(Path::roundedRect(b.insetBy(0.5f, 0.5f), b.height() / 2));
    ctx.drawText(on_ ? "ON" : "OFF", Rect{on_ ? b.x() + 8 : b.midX() - 4, b.y() + 6, 36, 16}, Font::bold(14),
                 on_ ? Color::white() : Color::gray(), TextAlignment::Center, LineBreakMode::Clip, 1);
    float d = b.height() - 2;
    // At x 0 the 25-point knob starts at 53 when on and at 1 when off, opposite the text.
    Rect knob{on_ ? b.maxX() - d - 1 : b.x() + 1, b.y() + 1, d, d};
    ctx.setFillColor(isHighlighted() ? Color::white(0.85f) : Color::white());
    ctx.fillEllipse(knob);
    ctx.strokeEllipse(knob);
}

}  // namespace ui
