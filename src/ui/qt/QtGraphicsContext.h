#pragma once
// ui::GraphicsContext over a QPainter. User space is points; `deviceScale` maps points to the
// painter's pixels (2 for the phone's double-resolution screen).
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <memory>
#include <vector>

#include "ui/GraphicsContext.h"

namespace ui::qt {

class QtGraphicsContext : public GraphicsContext {
public:
    QtGraphicsContext(QPainter* painter, float deviceScale);
    ~QtGraphicsContext() override;

    void fill(const Path& path, FillRule rule) override;
    void stroke(const Path& path) override;
    void clip(const Path& path, FillRule rule) override;
    void drawLinearGradient(const Gradient& g, Point start, Point end, bool extendStart = true,
                            bool extendEnd = true) override;
    void drawImage(const Image& image, const Rect& rect) override;
    void drawTextLine(const std::string& text, Point origin, const Font& font, const Color& color) override;
    Path strokedOutline(const Path& path) const override;

    static QPainterPath toQPath(const Path& path, FillRule rule = FillRule::Winding);
    static Path fromQPath(const QPainterPath& path);

protected:
    void didSave() override { painter_->save(); }
    void didRestore() override { painter_->restore(); }
    // A layer is a transparent picture of the whole device with its own painter; at its end
    // it is laid onto the painter below with the outer alpha, blend mode and shadow.
    void didBeginTransparencyLayer(const GraphicsState& outer) override;
    void didEndTransparencyLayer(const GraphicsState& outer) override;

private:
    // Puts the state's transform, alpha, blend mode and antialiasing on the painter.
    void applyState();
    QBrush brushFor(const Color& c) const;
    QPen penFor(const Color& c) const;
    // Runs `draw`, after painting the shadow of the shape when the state has one: the shape
    // in the shadow's colour, offset and blurred.
    void withShadow(const QPainterPath& area, const std::function<void()>& draw);
    void withShadow(const QRectF& userBounds, const std::function<void(QPainter&, const QColor&)>& shape,
                    const std::function<void()>& draw);
    // Paints only the shadow of the shape, with the given shadow.
    void withShadowOf(const Shadow& shadow, const QRectF& userBounds,
                      const std::function<void(QPainter&, const QColor&)>& shape);
    void drawImageScaled(const QImage& pixels, const QRectF& target, const QRectF& source);

    struct Layer {
        QImage image;
        std::unique_ptr<QPainter> painter;
        QPainter* below = nullptr;
    };

    QPainter* painter_;
    QTransform base_;
    std::vector<std::unique_ptr<Layer>> layers_;  // the painter holds the image: never moved
};

}  // namespace ui::qt
