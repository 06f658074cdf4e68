#pragma once
// Text metrics behind an interface: a deterministic default for tests (0.6 x size per
// character, 1.2 x size per line); the Qt layer installs real font metrics.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/Font.h"

namespace ui {

enum class TextAlignment { Left, Center, Right, Justified };
enum class LineBreakMode { WordWrap, CharacterWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Advance width of one line of text (no line breaks inside).
    virtual float width(const std::string& text, const Font& font) const = 0;
    virtual float lineHeight(const Font& font) const = 0;
    // Distance from a line's top to its baseline.
    virtual float ascent(const Font& font) const = 0;
    // The size the font's face is set at (a renderer may round it): widths depend on it alone
    // and grow about in proportion to it, which lets shrinking to fit guess before it measures.
    virtual float faceSize(const Font& font) const { return font.size(); }
    // Where the characters of one line of text begin (byte offsets, the first 0), then its end:
    // the places a cut may fall. A character is a grapheme cluster as Unicode defines it, found by
    // ICU: a letter with its marks, a conjunct, an emoji with its skin tone, a flag, a family
    // joined of several emoji. Never inside a code point (malformed bytes go with the code point
    // before them as utf8Length counts them).
    virtual std::vector<std::size_t> characterBounds(std::string_view text) const;

    static const TextMeasurer& current();
    // Installs m (null restores the default). Not thread-safe: call at start-up or in set-up.
    static void install(std::shared_ptr<const TextMeasurer> m);
};

class DefaultTextMeasurer : public TextMeasurer {
public:
    float width(const std::string& text, const Font& font) const override;
    float lineHeight(const Font& font) const override { return 1.2f * font.size(); }
    float ascent(const Font& font) const override { return 0.95f * font.size(); }
};

// Number of characters (code points) of UTF-8 text.
std::size_t utf8Length(std::string_view text);

}  // namespace ui
