#include "ui/TextMeasurer.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <climits>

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

namespace {

bool leadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// ICU's character breaks, one iterator a thread (making one loads its rules); null where ICU
// could not make one.
icu::BreakIterator* graphemes() {
    thread_local const std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode e = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), e));
        return U_SUCCESS(e) ? std::move(made) : nullptr;
    }();
    return it.get();
}

}  // namespace

std::vector<std::size_t> TextMeasurer::characterBounds(std::string_view text) const {
    std::vector<std::size_t> out{0};
    if (text.empty()) return out;
    icu::BreakIterator* it = graphemes();
    UErrorCode e = U_ZERO_ERROR;
    UText u = UTEXT_INITIALIZER;
    if (it && text.size() < std::size_t(INT32_MAX)) {
        utext_openUTF8(&u, text.data(), int64_t(text.size()), &e);
        if (U_SUCCESS(e)) it->setText(&u, e);
    } else {
        e = U_UNSUPPORTED_ERROR;
    }
    if (U_SUCCESS(e)) {
        // Byte offsets of the UTF-8 text; one at a continuation byte (between malformed bytes)
        // would split a code point as the layout counts them.
        for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
            if (std::size_t(b) > out.back() && std::size_t(b) < text.size() && leadByte(text[std::size_t(b)]))
                out.push_back(std::size_t(b));
    } else {
        for (std::size_t i = 1; i < text.size(); ++i)
            if (leadByte(text[i])) out.push_back(i);
    }
    utext_close(&u);
    out.push_back(text.size());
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
