/*
 * Carries out ui drawing calls on a QPainter. The drawing and clipping methods first push the
 * current graphics state onto the painter with applyState, then convert the path, colour or font
 * to its Qt form; filled, stroked, image and text drawing lays a shadow underneath when the state
 * has one. A transparency layer swaps painter_ for one on an image of its own, so the same methods
 * draw into it unchanged until the layer ends and is composited onto the painter below. Layers
 * therefore have to end in the reverse of the order they began. base_ holds the scale from points
 * to device pixels and is used for both transforms and shadows.
 */
#include "ui/qt/QtGraphicsContext.h"

#include <QLinearGradient>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "ui/qt/QtFonts.h"
#include "ui/qt/QtImageDecoder.h"
#include "ui/qt/QtTextLine.h"

namespace ui::qt {

namespace {

QColor toQColor(const Color& c) {
    return QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
                            std::clamp(c.a, 0.0f, 1.0f));
}

QTransform toQTransform(const AffineTransform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }

QPainter::CompositionMode toQMode(BlendMode m) {
    switch (m) {
    case BlendMode::Normal: return QPainter::CompositionMode_SourceOver;
    case BlendMode::Multiply: return QPainter::CompositionMode_Multiply;
    case BlendMode::Screen: return QPainter::CompositionMode_Screen;
    case BlendMode::Overlay: return QPainter::CompositionMode_Overlay;
    case BlendMode::Darken: return QPainter::CompositionMode_Darken;
    case BlendMode::Lighten: return QPainter::CompositionMode_Lighten;
    case BlendMode::Clear: return QPainter::CompositionMode_Clear;
    case BlendMode::Copy: return QPainter::CompositionMode_Source;
    case BlendMode::SourceIn: return QPainter::CompositionMode_SourceIn;
    case BlendMode::SourceOut: return QPainter::CompositionMode_SourceOut;
    case BlendMode::SourceAtop: return QPainter::CompositionMode_SourceAtop;
    case BlendMode::DestinationOver: return QPainter::CompositionMode_DestinationOver;
    case BlendMode::DestinationIn: return QPainter::CompositionMode_DestinationIn;
    case BlendMode::DestinationOut: return QPainter::CompositionMode_DestinationOut;
    }
    return QPainter::CompositionMode_SourceOver;
}

}  // namespace

// The painter is borrowed, not owned, and must be active and outlive this context. With a
// deviceScale of 2, the point (10, 5) lands on device pixel (20, 10).
QtGraphicsContext::QtGraphicsContext(QPainter* painter, float deviceScale)
    : painter_(painter), base_(QTransform::fromScale(deviceScale, deviceScale)) {
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QtGraphicsContext::~QtGraphicsContext() {
    // Layers left open are dropped unpainted; the caller's painter is left as it was given.
    while (!layers_.empty()) {
        // The painter has to let go of the image before both are freed with the layer, and below
        // has to be read before pop_back destroys it.
        layers_.back()->painter->end();
        painter_ = layers_.back()->below;
        layers_.pop_back();
    }
}

// The layer is as large as the device under it, so its pixels line up one to one and it can later
// be laid down at (0, 0). Its new painter starts without a clip; a clip set on the painter below
// takes effect when the finished layer is drawn there.
void QtGraphicsContext::didBeginTransparencyLayer(const GraphicsState&) {
    auto layer = std::make_unique<Layer>();
    layer->image = QImage(painter_->device()->width(), painter_->device()->height(), QImage::Format_ARGB32_Premultiplied);
    setPointResolution(layer->image);
    layer->image.fill(Qt::transparent);
    layer->painter = std::make_unique<QPainter>(&layer->image);
    layer->painter->setRenderHints(painter_->renderHints());
    layer->below = painter_;
    painter_ = layer->painter.get();
    layers_.push_back(std::move(layer));
}

void QtGraphicsContext::didEndTransparencyLayer(const GraphicsState& outer) {
    if (layers_.empty()) return;
    std::unique_ptr<Layer> layer = std::move(layers_.back());
    layers_.pop_back();
    layer->painter->end();
    painter_ = layer->below;
    // The layer is in device pixels: lay it down without the drawing's transform.
    painter_->save();
    painter_->resetTransform();
    painter_->setOpacity(std::clamp(outer.alpha, 0.0f, 1.0f));
    painter_->setCompositionMode(toQMode(outer.blendMode));
    if (!outer.shadow.isNone()) {
        const QImage& picture = layer->image;
        QRectF all(0, 0, picture.width(), picture.height());
        // SourceIn keeps the picture's alpha and replaces its colour, which gives the silhouette
        // of all that was drawn in the layer. The tint goes onto a copy, since the picture itself
        // is still to be drawn over the shadow.
        auto shape = [&](QPainter& p, const QColor& c) {
            QImage tinted = picture;
            QPainter t(&tinted);
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(tinted.rect(), c);
            t.end();
            p.drawImage(QPointF(0, 0), tinted);
        };
        withShadowOf(outer.shadow, all, shape);
    }
    painter_->drawImage(QPointF(0, 0), layer->image);
    painter_->restore();
}

// The rule matters where subpaths overlap: a square inside another, both drawn in the same
// direction, is a hole under EvenOdd and filled under winding.
QPainterPath QtGraphicsContext::toQPath(const Path& path, FillRule rule) {
    QPainterPath q;
    for (const auto& e : path.elements()) {
        switch (e.op) {
        case Path::Op::Move: q.moveTo(e.p[0].x, e.p[0].y); break;
        case Path::Op::Line: q.lineTo(e.p[0].x, e.p[0].y); break;
        case Path::Op::Curve: q.cubicTo(e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
        case Path::Op::Close: q.closeSubpath(); break;
        }
    }
    q.setFillRule(rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return q;
}

// Qt stores a curve as three elements, the first control point followed by the second and the end
// point, so a curve uses up three indices. Closing is stored as a line back to the start, so the
// result holds no Close operation. The fill rule is not carried over.
Path QtGraphicsContext::fromQPath(const QPainterPath& q) {
    Path p;
    for (int i = 0; i < q.elementCount(); ++i) {
        QPainterPath::Element e = q.elementAt(i);
        Point pt{float(e.x), float(e.y)};
        if (e.type == QPainterPath::MoveToElement) {
            p.moveTo(pt);
        } else if (e.type == QPainterPath::LineToElement) {
            p.lineTo(pt);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < q.elementCount()) {
            QPainterPath::Element c2 = q.elementAt(i + 1), end = q.elementAt(i + 2);
            p.curveTo(pt, {float(c2.x), float(c2.y)}, {float(end.x), float(end.y)});
            i += 2;
        }
    }
    return p;
}

// Has to run before each drawing, because state changes reach the painter only here. The left
// transform acts first: with a ctm that moves by 10 and a base_ of 2, x = 0 goes to 10 and then to
// 20; the other order would give 10. The clip is not part of this and stays as it is.
void QtGraphicsContext::applyState() {
    const GraphicsState& s = state();
    painter_->setWorldTransform(toQTransform(s.ctm) * base_);
    painter_->setOpacity(std::clamp(s.alpha, 0.0f, 1.0f));
    painter_->setCompositionMode(toQMode(s.blendMode));
    painter_->setRenderHint(QPainter::Antialiasing, s.antialias);
}

QBrush QtGraphicsContext::brushFor(const Color& c) const {
    if (c.isPattern()) {
        QImage pixels = pixelsOf(*c.pattern);
        if (!pixels.isNull()) {
            QBrush brush(pixels);
            // Tiles are laid out in points, whatever the pixel density of the file.
            float s = c.pattern->scale() > 0 ? c.pattern->scale() : 1;
            // A tile 40 pixels wide at scale 2 is shrunk by half and repeats every 20 points.
            brush.setTransform(QTransform::fromScale(1 / s, 1 / s));
            return brush;
        }
        // A pattern whose pixels can't be had paints nothing; it does not fall back to a plain
        // colour.
        return QBrush(Qt::NoBrush);
    }
    return QBrush(toQColor(c));
}

// Takes only the colour from the caller; width, joins, caps and dashes come from the current
// state.
QPen QtGraphicsContext::penFor(const Color& c) const {
    const GraphicsState& s = state();
    QPen pen(brushFor(c), s.lineWidth);
    pen.setJoinStyle(s.lineJoin == LineJoin::Round   ? Qt::RoundJoin
                     : s.lineJoin == LineJoin::Bevel ? Qt::BevelJoin
                                                     : Qt::SvgMiterJoin);
    pen.setCapStyle(s.lineCap == LineCap::Round    ? Qt::RoundCap
                    : s.lineCap == LineCap::Square ? Qt::SquareCap
                                                   : Qt::FlatCap);
    pen.setMiterLimit(s.miterLimit);
    if (!s.dashLengths.empty() && s.lineWidth > 0) {
        // Qt measures dashes in line widths.
        QList<qreal> pattern;
        // With a line width of 2, dashes of 6 and 3 become 3 and 1.5. The floor keeps a
        // zero-length dash above zero, and the width test above keeps this from dividing by zero.
        for (float d : s.dashLengths) pattern << std::max(0.001f, d / s.lineWidth);
        if (pattern.size() % 2) pattern << pattern;  // an odd list repeats to make pairs
        pen.setDashPattern(pattern);
        // The phase is in the same units as the dashes and needs the same division.
        pen.setDashOffset(s.dashPhase / s.lineWidth);
    }
    return pen;
}

namespace {

// One horizontal and one vertical running-sum box blur of radius r over premultiplied pixels.
void boxBlur(QImage& image, int r) {
    if (r <= 0) return;
    const int w = image.width(), h = image.height();
    std::vector<int> acc(4);
    std::vector<QRgb> line(std::max(w, h));
    // Each line is copied out before it is written, since the results go back into the same image
    // and the window still needs the old values.
    auto pass = [&](int count, int length, auto get, auto set) {
        const int window = 2 * r + 1;
        for (int c = 0; c < count; ++c) {
            for (int i = 0; i < length; ++i) line[i] = get(c, i);
            int sa = 0, sr = 0, sg = 0, sb = 0;
            auto add = [&](int i, int sign) {
                // Pixels beyond the ends count as transparent while the divisor stays the full
                // window, so the blur fades out at the image's edge. With r = 1, alphas 0, 0, 255,
                // 0, 0 become 0, 85, 85, 85, 0.
                if (i < 0 || i >= length) return;
                QRgb p = line[i];
                sa += sign * qAlpha(p), sr += sign * qRed(p), sg += sign * qGreen(p), sb += sign * qBlue(p);
            };
            for (int i = -r; i <= r; ++i) add(i, 1);
            for (int i = 0; i < length; ++i) {
                set(c, i, qRgba(sr / window, sg / window, sb / window, sa / window));
                // Moving the window one pixel takes one subtraction and one addition, so the cost
                // per pixel does not grow with the radius.
                add(i - r, -1);
                add(i + r + 1, 1);
            }
        }
    };
    // Rows first, then columns over the result: together they average a square of 2r + 1 pixels a
    // side.
    pass(h, w, [&](int y, int x) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; },
         [&](int y, int x, QRgb v) { reinterpret_cast<QRgb*>(image.scanLine(y))[x] = v; });
    pass(w, h, [&](int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; },
         [&](int x, int y, QRgb v) { reinterpret_cast<QRgb*>(image.scanLine(y))[x] = v; });
}

}  // namespace

void QtGraphicsContext::withShadow(const QPainterPath& area, const std::function<void()>& draw) {
    withShadow(area.boundingRect(), [&](QPainter& p, const QColor& c) { p.fillPath(area, c); }, draw);
}

void QtGraphicsContext::withShadow(const QRectF& userBounds,
                                   const std::function<void(QPainter&, const QColor&)>& shape,
                                   const std::function<void()>& draw) {
    // The shadow goes first so that the drawing covers it. Empty bounds skip just the shadow; draw
    // still runs.
    withShadowOf(state().shadow, userBounds, shape);
    draw();
}

// Expects the transform, opacity and blend mode to be on painter_ already, as the shadow is
// composited with them. shape is called with a painter set up for user coordinates and has to
// paint the whole silhouette in the given colour.
void QtGraphicsContext::withShadowOf(const Shadow& sh, const QRectF& userBounds,
                                     const std::function<void(QPainter&, const QColor&)>& shape) {
    if (sh.isNone() || userBounds.isEmpty()) return;
    QColor c = toQColor(sh.color);
    // The offset is in points on the screen, whatever the drawing's own transform.
    QTransform toDevice = painter_->worldTransform();
    QPointF offset(sh.offset.width * base_.m11(), sh.offset.height * base_.m22());
    if (sh.blur <= 0) {
        painter_->save();
        // The translation comes after the transform, so a rotated or scaled drawing doesn't turn
        // or stretch the offset. An offset of 3 points at a device scale of 2 is 6 pixels.
        painter_->setWorldTransform(toDevice * QTransform::fromTranslate(offset.x(), offset.y()));
        shape(*painter_, c);
        painter_->restore();
        return;
    }
    // Blurred: the shape goes into a mask image in device pixels, which is softened (three box
    // blurs come close to a Gaussian) and laid under the drawing.
    int radius = std::max(1, int(std::lround(sh.blur * base_.m11() / 2)));
    // Each of the three blurs spreads the ink by one radius, hence the margin of three. A blur of
    // 8 at scale 2 gives a radius of 8 pixels and a margin of 24.
    QRectF bounds = toDevice.mapRect(userBounds).translated(offset).adjusted(-3 * radius, -3 * radius,
                                                                            3 * radius, 3 * radius);
    QRectF device(0, 0, painter_->device()->width(), painter_->device()->height());
    // The mask is cut to the device plus that same margin: a shape just outside can still blur
    // into view, one farther off can't. This also bounds the mask's size for huge shapes.
    QRect box = bounds.intersected(device.adjusted(-3 * radius, -3 * radius, 3 * radius, 3 * radius)).toAlignedRect();
    if (box.isEmpty()) return;
    QImage mask(box.size(), QImage::Format_ARGB32_Premultiplied);
    setPointResolution(mask);  // text in the mask has the size it has on the page
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Subtracting the box's corner makes device pixel (box.x, box.y) pixel (0, 0) of the mask;
        // drawing the mask at box.topLeft() undoes it.
        p.setWorldTransform(toDevice * QTransform::fromTranslate(offset.x() - box.x(), offset.y() - box.y()));
        shape(p, c);
    }
    for (int i = 0; i < 3; ++i) boxBlur(mask, radius);
    painter_->save();
    painter_->resetTransform();
    painter_->drawImage(box.topLeft(), mask);
    painter_->restore();
}

void QtGraphicsContext::fill(const Path& path, FillRule rule) {
    applyState();
    QPainterPath q = toQPath(path, rule);
    QBrush brush = brushFor(state().fillColor);
    withShadow(q, [&] { painter_->fillPath(q, brush); });
}

void QtGraphicsContext::stroke(const Path& path) {
    applyState();
    QPainterPath q = toQPath(path);
    QPen pen = penFor(state().strokeColor);
    QPainterPathStroker stroker(pen);
    // Only the shadow needs the outline, so it is worked out only when there is one. Otherwise the
    // empty path makes withShadow go straight to the drawing.
    QPainterPath outline = state().shadow.isNone() ? QPainterPath() : stroker.createStroke(q);
    withShadow(outline, [&] { painter_->strokePath(q, pen); });
}

void QtGraphicsContext::clip(const Path& path, FillRule rule) {
    applyState();
    QPainterPath q = toQPath(path, rule);
    // The first path becomes the clip and later ones can only narrow it. applyState has to come
    // first, because the path is mapped through the transform in force now.
    if (painter_->hasClipping())
        painter_->setClipPath(q, Qt::IntersectClip);
    else
        painter_->setClipPath(q, Qt::ReplaceClip);
}

void QtGraphicsContext::drawLinearGradient(const Gradient& g, Point start, Point end, bool extendStart,
                                           bool extendEnd) {
    if (g.stops.empty()) return;
    applyState();
    QLinearGradient lg(start.x, start.y, end.x, end.y);
    std::vector<GradientStop> stops = g.stops;
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.location < b.location; });
    // Qt rejects stops outside 0 to 1, so they are clamped.
    for (const auto& s : stops) lg.setColorAt(std::clamp(s.location, 0.0f, 1.0f), toQColor(s.color));
    // Padding carries the end colours on past start and end; a side that must not extend is cut
    // off by the band below.
    lg.setSpread(QGradient::PadSpread);

    // The whole device in user space: the gradient fills the clip.
    QRectF device(0, 0, painter_->device()->width(), painter_->device()->height());
    QTransform toDevice = painter_->worldTransform();
    bool invertible = false;
    QTransform toUser = toDevice.inverted(&invertible);
    // A transform without an inverse has flattened the drawing to a line or point, so there is
    // nothing to fill.
    if (!invertible) return;
    QPainterPath area;
    // Mapped as a polygon because under rotation or skew the device's rectangle is no longer
    // upright in user space.
    area.addPolygon(toUser.map(QPolygonF(device)));
    area.closeSubpath();

    float dx = end.x - start.x, dy = end.y - start.y;
    float len = std::hypot(dx, dy);
    if ((!extendStart || !extendEnd) && len > 0) {
        // Only between the lines through start and end, perpendicular to the axis, plus the
        // extended sides.
        float ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
        const float far = 1e5f;
        // For start (0, 0), end (100, 0) and only the end extended, the band runs from x = 0 to
        // 100100 and from y = -100000 to 100000. If start and end coincide there is no axis to cut
        // along, and the area stays whole.
        float from = extendStart ? -far : 0, to = extendEnd ? len + far : len;
        QPolygonF band;
        band << QPointF(start.x + ux * from + nx * far, start.y + uy * from + ny * far)
             << QPointF(start.x + ux * to + nx * far, start.y + uy * to + ny * far)
             << QPointF(start.x + ux * to - nx * far, start.y + uy * to - ny * far)
             << QPointF(start.x + ux * from - nx * far, start.y + uy * from - ny * far);
        QPainterPath bandPath;
        bandPath.addPolygon(band);
        bandPath.closeSubpath();
        area = area.intersected(bandPath);
    }
    painter_->fillPath(area, QBrush(lg));
}

void QtGraphicsContext::drawImageScaled(const QImage& pixels, const QRectF& target, const QRectF& source) {
    // Caps of zero, or caps that use up the whole target, leave pieces without width or height.
    if (target.width() <= 0 || target.height() <= 0 || source.width() <= 0 || source.height() <= 0) return;
    painter_->drawImage(target, pixels, source);
}

void QtGraphicsContext::drawImage(const Image& image, const Rect& rect) {
    QImage pixels = pixelsOf(image);
    if (pixels.isNull() || rect.width() == 0 || rect.height() == 0) return;
    applyState();
    QRectF target(rect.x(), rect.y(), rect.width(), rect.height());
    // The shadow is that of the target rectangle, whatever the image's own transparency. The
    // drawing passed is empty because the image follows below, whole or in nine pieces.
    if (!state().shadow.isNone())
        withShadow(target, [&](QPainter& p, const QColor& c) { p.fillRect(target, c); }, [] {});
    if (!image.isStretchable()) {
        painter_->drawImage(target, pixels);
        return;
    }
    // Nine pieces: corners unscaled, edges stretched one way, the middle both ways.
    float s = image.scale() > 0 ? image.scale() : 1;
    EdgeInsets caps = image.capInsets();
    float W = image.size().width, H = image.size().height;
    // The right cap gets only what the left one leaves, so the cut positions never run backwards;
    // top and bottom work alike.
    float left = std::min(caps.left, W), right = std::min(caps.right, W - left);
    float top = std::min(caps.top, H), bottom = std::min(caps.bottom, H - top);
    // When the target is smaller than the caps, the caps shrink in proportion.
    float fx = left + right > rect.width() && left + right > 0 ? rect.width() / (left + right) : 1;
    float fy = top + bottom > rect.height() && top + bottom > 0 ? rect.height() / (top + bottom) : 1;
    float xs[4] = {0, left, W - right, W};
    float ys[4] = {0, top, H - bottom, H};
    // An image 30 wide with caps of 10 is cut at 0, 10, 20, 30. On a target from 0 to 100 the cuts
    // go to 0, 10, 90, 100. On one only 10 wide, fx is 0.5 and they go to 0, 5, 5, 10, so the
    // middle vanishes.
    float xt[4] = {rect.x(), rect.x() + left * fx, rect.maxX() - right * fx, rect.maxX()};
    float yt[4] = {rect.y(), rect.y() + top * fy, rect.maxY() - bottom * fy, rect.maxY()};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            // Caps and sizes are in points, the source in the file's pixels: at scale 2 a cap of
            // 10 covers 20 pixels.
            QRectF src(xs[i] * s, ys[j] * s, (xs[i + 1] - xs[i]) * s, (ys[j + 1] - ys[j]) * s);
            QRectF dst(xt[i], yt[j], xt[i + 1] - xt[i], yt[j + 1] - yt[j]);
            drawImageScaled(pixels, dst, src);
        }
    }
}

void QtGraphicsContext::drawTextLine(const std::string& text, Point origin, const Font& font, const Color& color) {
    if (text.empty()) return;
    applyState();
    QFont qf = toQFont(font);
    QFontMetricsF m(qf, &referenceDevice());
    // The origin is the line's top left, while Qt places text by its baseline: a y of 100 with an
    // ascent of 12 draws at 112.
    QPointF baseline(origin.x, origin.y + m.ascent());
    QString s = QString::fromStdString(text);
    // Text with emoji is drawn as it is measured, its emoji whole from the emoji face.
    const std::unique_ptr<QtTextLine> shaped = QtTextLine::ifEmoji(text, font);
    painter_->setFont(qf);
    auto drawLine = [&](QPainter& p, const QPen& pen) {
        p.setFont(qf);
        p.setPen(pen);
        if (shaped)
            shaped->draw(p, baseline);
        else
            p.drawText(baseline, s);
    };
    QRectF box(origin.x, origin.y, shaped ? shaped->width() : m.horizontalAdvance(s), m.height());
    // The shadow is drawn with the same glyphs in its own plain colour, even when the text itself
    // is painted with a pattern.
    withShadow(box, [&](QPainter& p, const QColor& c) { drawLine(p, QPen(c)); },
               [&] { drawLine(*painter_, color.isPattern() ? QPen(brushFor(color), 0) : QPen(toQColor(color))); });
}

// The outline follows the current state's width, joins, caps and dashes and stays in the path's
// own coordinates, with no transform applied. The colour has no bearing on it; penFor merely needs
// one. Simplifying merges the overlapping parts of the stroke.
Path QtGraphicsContext::strokedOutline(const Path& path) const {
    QPainterPathStroker stroker(penFor(state().strokeColor));
    return fromQPath(stroker.createStroke(toQPath(path)).simplified());
}

}  // namespace ui::qt
