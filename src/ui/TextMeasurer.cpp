#include "ui/TextMeasurer.h"

namespace ui {

namespace {
std::shared_ptr<const TextMeasurer>& slot() {
    static std::shared_ptr<const TextMeasurer> m = std::make_shared<DefaultTextMeasurer>();
    return m;
}
}  // namespace

const TextMeasurer& TextMeasurer::current() { return *slot(); }

void TextMeasurer::install(std::shared_ptr<const TextMeasurer> m) {
    slot() = m ? std::move(m) : std::make_shared<DefaultTextMeasurer>();
}

std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

float DefaultTextMeasurer::width(const std::string& text, const Font& font) const {
    return 0.6f * font.size() * float(utf8Length(text));
}

}  // namespace ui
