#pragma once
// The bubble chooser's bottom edge: a 5-point bar with rounded lower corners and a downward
// arrow, a third of the width wide, pointing at the chooser's button.
#include "ui/View.h"

class KVBubbleChooserArrowView : public ui::View {
public:
    explicit KVBubbleChooserArrowView(const ui::Rect& frame);
    std::string className() const override { return "KVBubbleChooserArrowView"; }

    ui::Color fillColor() const { return fillColor_; }
    void setFillColor(const ui::Color& c) {
        fillColor_ = c;
        setNeedsDisplay();
    }

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    ui::Color fillColor_ = ui::Color::clear();
};
