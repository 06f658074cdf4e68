#pragma once
// Draws a trace already projected into a view's points: in one colour, or coloured point by
// point over a dark band. Both map engines draw their traces through these.
#include <vector>

#include "ui/Color.h"
#include "ui/GraphicsContext.h"

class KVUTracePainter {
public:
    KVUTracePainter() = delete;

    // One line through the points in one colour, with round joins and caps.
    static void strokePlainTrace(ui::GraphicsContext& ctx, const std::vector<ui::Point>& points, const ui::Color& color,
                                 float width);
    // A band of bandWidth in bandColor along the trace, then every segment painted with a
    // gradient from its first point's colour to its second's, width wide with round caps.
    // Colour i belongs to point i; segments past the colour list are left undrawn.
    static void strokeColoredTrace(ui::GraphicsContext& ctx, const std::vector<ui::Point>& points,
                                   const std::vector<ui::Color>& colors, float width, float bandWidth,
                                   const ui::Color& bandColor);
    // One segment a-b, width wide with round caps, painted with a gradient from `from` at a to
    // `to` at b. A segment without length has no direction for a gradient and is left out
    // (its neighbours' round caps cover its place).
    static void strokeGradientSegment(ui::GraphicsContext& ctx, ui::Point a, ui::Point b, const ui::Color& from,
                                      const ui::Color& to, float width);
};
