#pragma once
// A GraphicsContext that records what is drawn, with the state at the time, for tests.
#include <string>
#include <vector>

#include "ui/GraphicsContext.h"

namespace ui {

struct DrawOp {
    enum class Kind { Fill, Stroke, Clip, Gradient, Image, Text, BeginLayer, EndLayer };
    DrawOp(Kind k, GraphicsState s) : kind(k), state(std::move(s)) {}
    Kind kind;
    GraphicsState state;  // includes the transform to the device
    Path path;            // Fill, Stroke, Clip (user space)
    FillRule rule = FillRule::Winding;
    Gradient gradient;
    Point start, end;     // Gradient
    Image image;
    Rect rect;            // Image: destination; Text: the line's box
    std::string text;
    Font font;
    Color color;          // Text colour; Fill/Stroke: the colour used

    // Where the operation lands on the device (bounding box).
    Rect deviceBounds() const;
};

class RecordingContext : public GraphicsContext {
public:
    std::vector<DrawOp> ops;
    int depth() const { return depth_; }

    void fill(const Path& path, FillRule rule) override;
    void stroke(const Path& path) override;
    void clip(const Path& path, FillRule rule) override;
    void drawLinearGradient(const Gradient& g, Point start, Point end, bool extendStart, bool extendEnd) override;
    void drawImage(const Image& image, const Rect& rect) override;
    void drawTextLine(const std::string& text, Point origin, const Font& font, const Color& color) override;

    // Helpers for assertions.
    std::vector<std::string> texts() const;
    const DrawOp* findText(const std::string& text) const;
    const DrawOp* findImage(const std::string& name) const;
    std::size_t count(DrawOp::Kind kind) const;
    // The last fill whose device bounds contain the point.
    const DrawOp* topFillAt(Point devicePoint) const;

protected:
    void didSave() override { ++depth_; }
    void didRestore() override { --depth_; }
    void didBeginTransparencyLayer(const GraphicsState& outer) override { ops.emplace_back(DrawOp::Kind::BeginLayer, outer); }
    void didEndTransparencyLayer(const GraphicsState& outer) override { ops.emplace_back(DrawOp::Kind::EndLayer, outer); }

private:
    int depth_ = 0;
};

}  // namespace ui
