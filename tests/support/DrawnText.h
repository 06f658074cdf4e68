#pragma once
// What a text input draws, recorded in its own coordinates: its text lines and its insertion
// bar (a fill as wide as the bar, in the text's colour), if it draws one.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "ui/RecordingContext.h"
#include "ui/TextField.h"

namespace drawn {

struct Text {
    ui::RecordingContext ctx;
    std::vector<const ui::DrawOp*> lines;
    std::optional<ui::Rect> bar;
};

inline std::unique_ptr<Text> textOf(ui::View& view, const ui::Color& textColor) {
    auto d = std::make_unique<Text>();
    view.render(d->ctx);
    for (const ui::DrawOp& op : d->ctx.ops) {
        if (op.kind == ui::DrawOp::Kind::Text) d->lines.push_back(&op);
        const ui::Rect r = op.deviceBounds();
        if (op.kind == ui::DrawOp::Kind::Fill && op.color == textColor && r.width() == ui::TextField::kInsertionBarWidth) {
            EXPECT_FALSE(d->bar) << "two insertion bars";
            d->bar = r;
        }
    }
    return d;
}

}  // namespace drawn
