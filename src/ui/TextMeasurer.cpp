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

std::vector<std::size_t> TextMeasurer::characterBounds(std::string_view text) const {
    std::vector<std::size_t> out{0};
    for (std::size_t i = 1; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
    if (!text.empty()) out.push_back(text.size());
    return out;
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
