#pragma once
// The abstract drawing surface views draw into. The base class keeps the graphics state
// (colours, line style, alpha, blend mode, shadow, current transform) and a current path;
// a painter implements the primitive operations below and reads state() when it draws.
// Coordinates are points, y down; the current transform maps them to the device.
#include <string>
#include <vector>

#include "ui/AffineTransform.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/Path.h"
#include "ui/TextMeasurer.h"

namespace ui {

enum class LineJoin { Miter, Round, Bevel };
enum class LineCap { Butt, Round, Square };
enum class BlendMode { Normal, Multiply, Screen, Overlay, Darken, Lighten, Clear, Copy, SourceIn,
                       SourceOut, SourceAtop, DestinationOver, DestinationIn, DestinationOut };
enum class FillRule { Winding, EvenOdd };

struct GradientStop {
    float location = 0;  // 0 at the start point, 1 at the end point
    Color color;
};

struct Gradient {
    std::vector<GradientStop> stops;  // sorted by location when drawn
    Gradient() = default;
    Gradient(std::vector<GradientStop> s);
    static Gradient twoColors(const Color& from, const Color& to) { return Gradient({{0, from}, {1, to}}); }
};

struct Shadow {
    Size offset;
    float blur = 0;
    Color color;  // clear: no shadow
    bool isNone() const { return color.isClear(); }
};

struct GraphicsState {
    AffineTransform ctm;  // user space to device
    Color fillColor = Color::black();
    Color strokeColor = Color::black();
    float lineWidth = 1;
    LineJoin lineJoin = LineJoin::Miter;
    LineCap lineCap = LineCap::Butt;
    float miterLimit = 10;
    std::vector<float> dashLengths;  // empty: solid
    float dashPhase = 0;
    float alpha = 1;
    BlendMode blendMode = BlendMode::Normal;
    Shadow shadow;
    bool antialias = true;
};

class GraphicsContext {
public:
    virtual ~GraphicsContext() = default;

    // ---- graphics state (kept here; save/restore also reach the painter for its clip) ----
    void save();
    void restore();  // unbalanced restores are ignored
    const GraphicsState& state() const { return state_; }
    void setFillColor(const Color& c) { state_.fillColor = c; }
    void setStrokeColor(const Color& c) { state_.strokeColor = c; }
    void setLineWidth(float w) { state_.lineWidth = w; }
    void setLineJoin(LineJoin j) { state_.lineJoin = j; }
    void setLineCap(LineCap c) { state_.lineCap = c; }
    void setMiterLimit(float m) { state_.miterLimit = m; }
    void setLineDash(float phase, std::vector<float> lengths);
    void setAlpha(float a) { state_.alpha = a; }
    void setBlendMode(BlendMode m) { state_.blendMode = m; }
    void setShadow(Size offset, float blur, const Color& color) { state_.shadow = {offset, blur, color}; }
    void clearShadow() { state_.shadow = {}; }
    void setShouldAntialias(bool on) { state_.antialias = on; }

    // ---- transforms: each applies before the current one (as on the phone) ----
    void concat(const AffineTransform& t) { state_.ctm = t.concat(state_.ctm); }
    void translate(float dx, float dy) { concat(AffineTransform::translation(dx, dy)); }
    void scale(float sx, float sy) { concat(AffineTransform::scale(sx, sy)); }
    void rotate(float radians) { concat(AffineTransform::rotation(radians)); }
    const AffineTransform& transform() const { return state_.ctm; }

    // ---- the current path ----
    void beginPath() { path_.clear(); }
    void moveTo(Point p) { path_.moveTo(p); }
    void addLineTo(Point p) { path_.lineTo(p); }
    void addCurveTo(Point c1, Point c2, Point end) { path_.curveTo(c1, c2, end); }
    void addQuadCurveTo(Point c, Point end) { path_.quadCurveTo(c, end); }
    void addArc(Point center, float radius, float start, float end, bool clockwise) {
        path_.addArc(center, radius, start, end, clockwise);
    }
    void closePath() { path_.closeSubpath(); }
    void addRect(const Rect& r) { path_.addRect(r); }
    void addRoundedRect(const Rect& r, float radius) { path_.addRoundedRect(r, radius); }
    void addEllipse(const Rect& r) { path_.addEllipse(r); }
    void addPath(const Path& p) { path_.addPath(p); }
    const Path& currentPath() const { return path_; }
    // These consume the current path.
    void fillPath(FillRule rule = FillRule::Winding);
    void strokePath();
    void fillAndStrokePath();
    void clipToPath(FillRule rule = FillRule::Winding);
    // The current path becomes the outline of its stroke with the current line style.
    void replacePathWithStrokedPath();

    // ---- shapes ----
    void fillRect(const Rect& r) { fill(Path::rect(r), FillRule::Winding); }
    void strokeRect(const Rect& r) { stroke(Path::rect(r)); }
    void fillEllipse(const Rect& r) { fill(Path::ellipse(r), FillRule::Winding); }
    void strokeEllipse(const Rect& r) { stroke(Path::ellipse(r)); }
    void clipToRect(const Rect& r) { clip(Path::rect(r), FillRule::Winding); }
    void strokeLine(Point a, Point b);

    // ---- text, laid out here with TextMeasurer::current() and drawn line by line ----
    // Returns the size used. numberOfLines 0 means as many as fit in the rectangle.
    Size drawText(const std::string& text, const Rect& rect, const Font& font, const Color& color,
                  TextAlignment alignment = TextAlignment::Left,
                  LineBreakMode mode = LineBreakMode::WordWrap, int numberOfLines = 0);
    // One line at a point (its top-left).
    Size drawText(const std::string& text, Point at, const Font& font, const Color& color);

    // ---- transparency layers: what is drawn between begin and end is composited as one
    //      picture with the alpha, blend mode and shadow current at begin (inside the layer
    //      those start fresh). Layers nest. ----
    void beginTransparencyLayer();
    void endTransparencyLayer();  // unbalanced ends are ignored
    int transparencyLayerDepth() const { return int(layerStack_.size()); }

    // ---- primitives for painters; paths are in user space, map them with state().ctm ----
    virtual void fill(const Path& path, FillRule rule) = 0;
    virtual void stroke(const Path& path) = 0;
    virtual void clip(const Path& path, FillRule rule) = 0;  // intersects the current clip
    // Fills the current clip with the gradient along start-end; beyond the ends the end
    // colours continue when extend is set, else nothing is drawn there.
    virtual void drawLinearGradient(const Gradient& g, Point start, Point end,
                                    bool extendStart = true, bool extendEnd = true) = 0;
    // Draws the image into rect, honouring its stretch caps.
    virtual void drawImage(const Image& image, const Rect& rect) = 0;
    // One line of text whose box's top-left is `origin`, in the font and colour given.
    virtual void drawTextLine(const std::string& text, Point origin, const Font& font, const Color& color) = 0;
    // Outline of the stroke of path with the current line style. The default is a coarse
    // polygon for straight segments; painters give the exact one.
    virtual Path strokedOutline(const Path& path) const;

protected:
    // Painters keep their own clip: save and restore reach them here.
    virtual void didSave() {}
    virtual void didRestore() {}
    // A layer begins (after didSave) with `outer` as the state to composite it with; it ends
    // (before didRestore) and is composited with that same state.
    virtual void didBeginTransparencyLayer(const GraphicsState& outer) { (void)outer; }
    virtual void didEndTransparencyLayer(const GraphicsState& outer) { (void)outer; }

private:
    GraphicsState state_;
    std::vector<GraphicsState> stack_;
    std::vector<std::size_t> layerStack_;  // save depth at each begin
    Path path_;
};

}  // namespace ui
