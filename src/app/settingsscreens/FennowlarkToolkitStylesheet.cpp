/*
 * Keeps the program-wide style sheet behind a lock, describes one button style as a chain of links
 * and paints such chains. The style for a state is handed to setStyleForState, which puts its text
 * link on the title at once and stores the chain; draw later picks the chain by the highlight and
 * walks through it. The order of the links matters, as shape and inset affect only what comes
 * after them.
 */
#include "app/settingsscreens/FennowlarkToolkitStylesheet.h"

#include <algorithm>
#include <mutex>

#include "ui/GraphicsContext.h"

namespace {
std::mutex& sheetMutex() {
    static std::mutex m;
    return m;
}
// Returns a reference to the shared slot, so callers must hold sheetMutex while they use it.
std::shared_ptr<ToolkitDefaultStyleSheet>& sheetSlot() {
    static std::shared_ptr<ToolkitDefaultStyleSheet> sheet = std::make_shared<ToolkitDefaultStyleSheet>();
    return sheet;
}
}  // namespace

std::shared_ptr<ToolkitDefaultStyleSheet> ToolkitDefaultStyleSheet::globalStyleSheet() {
    std::lock_guard lock(sheetMutex());
    // The copy is made under the lock, so a caller keeps its sheet even when another one is set
    // afterwards.
    return sheetSlot();
}

void ToolkitDefaultStyleSheet::setGlobalStyleSheet(std::shared_ptr<ToolkitDefaultStyleSheet> sheet) {
    std::lock_guard lock(sheetMutex());
    // Null brings back a plain default sheet, so globalStyleSheet never returns null.
    sheetSlot() = sheet ? std::move(sheet) : std::make_shared<ToolkitDefaultStyleSheet>();
}

std::optional<ToolkitStyle> FennowlarkToolkitStylesheet::ambrevoldSimpleButton(unsigned state) const {
    if (state > 1) return std::nullopt;
    const ui::Color fill = state == 0 ? ui::Color::white() : ui::Color(1.0f, 0.812f, 0.314f, 1);
    // The inset stands before fill and border, so both are painted in the reduced box. The
    // shadow's alpha is 0, and draw passes over it.
    return ToolkitStyle{
        ToolkitShape{6},
        ToolkitInset{{0, 0, 1, 0}},
        ToolkitShadow{ui::Color(0, 0, 0, 0), 1, {-1, -1}},
        ToolkitSolidFill{fill},
        ToolkitSolidBorder{ui::Color(0.4f, 0.4f, 0.4f, 1), 1},
        ToolkitText{std::nullopt, ui::Color::black(), ui::Color(1, 1, 1, 0.4f), {0, -1}},
    };
}

// ---- a button in toolkit styles ----

ToolkitStyledButton::ToolkitStyledButton(const ui::Rect& frame) : ui::Button(ui::Button::Type::Custom, frame) {}

void ToolkitStyledButton::setStyleForState(std::optional<ToolkitStyle> style, unsigned state) {
    // Keeps the index within the two entries of styles_.
    if (state > 1) return;
    const unsigned controlState = state == 1 ? ui::StateHighlighted : ui::StateNormal;
    if (style)
        for (const auto& link : *style)
            if (const auto* text = std::get_if<ToolkitText>(&link)) {
                setTitleColor(text->color, controlState);
                setTitleShadowColor(text->shadowColor, controlState);
                // Offset and font belong to the one title label, not to a state: the style set
                // last decides them for both.
                titleLabel().setTextShadowOffset(text->shadowOffset);
                if (text->font) titleLabel().setFont(*text->font);
            }
    // Moved only now, because the loop above still reads the chain.
    styles_[state] = std::move(style);
    setNeedsDisplay();
}

void ToolkitStyledButton::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    const auto& style = styleForState(isHighlighted() ? 1 : 0);
    if (!style) {
        ui::Button::draw(ctx, rect);
        return;
    }
    // Outside in: each link narrows or paints the shape the earlier ones left.
    ui::Rect box = bounds();
    // Square corners until a shape link sets a radius.
    float radius = 0;
    for (const auto& link : *style) {
        if (const auto* shape = std::get_if<ToolkitShape>(&link)) {
            radius = shape->radius;
        } else if (const auto* inset = std::get_if<ToolkitInset>(&link)) {
            box = box.inset(inset->insets);
        } else if (const auto* shadow = std::get_if<ToolkitShadow>(&link)) {
            if (shadow->color.a <= 0) continue;
            ctx.setFillColor(shadow->color);
            ctx.fill(ui::Path::roundedRect(box.offsetBy(shadow->offset.width, shadow->offset.height), radius), ui::FillRule::Winding);
        } else if (const auto* fill = std::get_if<ToolkitSolidFill>(&link)) {
            ctx.setFillColor(fill->color);
            ctx.fill(ui::Path::roundedRect(box, radius), ui::FillRule::Winding);
        } else if (const auto* border = std::get_if<ToolkitSolidBorder>(&link)) {
            // A stroke lies half on each side of its path, so the path moves in by half the width
            // to keep the line inside the box. With width 1 and radius 6 it moves in by 0.5 and is
            // drawn with radius 5.5.
            const float half = border->width / 2;
            ctx.setStrokeColor(border->color);
            ctx.setLineWidth(border->width);
            ctx.stroke(ui::Path::roundedRect(box.insetBy(half, half), std::max(0.0f, radius - half)));
        }
    }
}
