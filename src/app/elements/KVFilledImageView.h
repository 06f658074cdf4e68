#pragma once
// The shape (alpha) of an image painted in one colour.
#include <optional>

#include "ui/Image.h"
#include "ui/View.h"

class KVFilledImageView : public ui::View {
public:
    explicit KVFilledImageView(const ui::Rect& frame) : ui::View(frame) {}
    std::string className() const override { return "KVFilledImageView"; }

    const ui::Image& image() const { return image_; }
    void setImage(const ui::Image& image) {
        image_ = image;
        setNeedsDisplay();
    }
    const std::optional<ui::Color>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<ui::Color> color) { fillColor_ = std::move(color); }

    // A picture of the view at the screen's scale.
    ui::Image imageOfView() { return renderToImage(0); }

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    ui::Image image_;
    std::optional<ui::Color> fillColor_;
};
