#pragma once
// One choice of the icon action sheet: an icon above a caption.
#include <memory>

#include "ui/Control.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class ActionCell : public ui::Control {
public:
    // Phone and tablet sizes of the cell and its pieces.
    static ui::Size cellSize(bool tablet) { return tablet ? ui::Size{80, 96} : ui::Size{70, 84}; }

    explicit ActionCell(const ui::Rect& frame, bool tablet = false);
    ActionCell() : ActionCell(ui::Rect({0, 0}, cellSize(false))) {}
    std::string className() const override { return "ActionCell"; }

    const std::shared_ptr<ui::ImageView>& image() const { return image_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }

private:
    std::shared_ptr<ui::ImageView> image_;
    std::shared_ptr<ui::Label> label_;
};
