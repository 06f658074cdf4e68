#pragma once
// A rounded light-blue card with a thick black outline.
#include "ui/View.h"

class CustomCellBackground : public ui::View {
public:
    using ui::View::View;
    std::string className() const override { return "CustomCellBackground"; }
    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;
};
