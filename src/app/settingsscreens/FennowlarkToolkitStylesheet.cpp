#include "app/settingsscreens/FennowlarkToolkitStylesheet.h"

#include <mutex>

namespace {
std::mutex& sheetMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<ToolkitDefaultStyleSheet>& sheetSlot() {
    static std::shared_ptr<ToolkitDefaultStyleSheet> sheet = std::make_shared<ToolkitDefaultStyleSheet>();
    return sheet;
}
}  // namespace

std::shared_ptr<ToolkitDefaultStyleSheet> ToolkitDefaultStyleSheet::globalStyleSheet() {
    std::lock_guard lock(sheetMutex());
    return sheetSlot();
}

void ToolkitDefaultStyleSheet::setGlobalStyleSheet(std::shared_ptr<ToolkitDefaultStyleSheet> sheet) {
    std::lock_guard lock(sheetMutex());
    sheetSlot() = sheet ? std::move(sheet) : std::make_shared<ToolkitDefaultStyleSheet>();
}

std::optional<ToolkitStyle> FennowlarkToolkitStylesheet::ambrevoldSimpleButton(unsigned state) const {
    if (state > 1) return std::nullopt;
    const ui::Color fill = state == 0 ? ui::Color::white() : ui::Color(1.0f, 0.812f, 0.314f, 1);
    return ToolkitStyle{
        ToolkitShape{6},
        ToolkitInset{{0, 0, 1, 0}},
        ToolkitShadow{ui::Color(0, 0, 0, 0), 1, {-1, -1}},
        ToolkitSolidFill{fill},
        ToolkitSolidBorder{ui::Color(0.4f, 0.4f, 0.4f, 1), 1},
        ToolkitText{std::nullopt, ui::Color::black(), ui::Color(1, 1, 1, 0.4f), {0, -1}},
    };
}
