#include "ui/qt/QtTextLine.h"

#include <unicode/uchar.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextOption>
#include <vector>

#include "ui/TextMeasurer.h"
#include "ui/qt/QtFonts.h"

namespace ui::qt {

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D, kKeycap = 0x20E3, kTextStyle = 0xFE0E, kEmojiStyle = 0xFE0F;

bool isTag(char32_t c) { return c >= 0xE0020 && c <= 0xE007F; }

// Whether UTF-8 text may hold an emoji, from its bytes alone: the planes' emoji (U+1F000 on) and
// tags, VS16, the ZWJ, the keycap, the symbols that are emoji by default (U+2300 to U+2B7F).
// Text without any of them is left to Qt at once.
bool mayHoldEmoji(const std::string& s) {
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const unsigned char a = s[i], b = s[i + 1];
        if ((a == 0xF0 && b == 0x9F) || (a == 0xF3 && b == 0xA0)) return true;
        if (i + 2 == s.size() || (a != 0xE2 && a != 0xEF)) continue;
        const unsigned char c = s[i + 2];
        if ((a == 0xEF && b == 0xB8 && c == 0x8F) ||
            (a == 0xE2 && ((b == 0x80 && c == 0x8D) || (b == 0x83 && c == 0xA3) || (b >= 0x8C && b <= 0xAD))))
            return true;
    }
    return false;
}

bool hasProperty(char32_t c, UProperty property) { return u_hasBinaryProperty(UChar32(c), property); }

// Whether one grapheme cluster is drawn as an emoji (Unicode's emoji presentation): a pictograph
// shown as emoji by default, a flag, or an emoji character made one by what follows it (VS16, a
// skin tone, a keycap, tags, a ZWJ joining the next); never one asked to look like text (VS15),
// nor one whose first character the emoji face lacks (a newer emoji than the face: another
// face may have it).
bool isEmojiCluster(const QString& cluster, const QFontMetricsF& emojiFace) {
    const QList<uint> chars = cluster.toUcs4();
    if (chars.isEmpty()) return false;
    const char32_t first = chars.front();
    bool styled = false;
    for (qsizetype i = 1; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == kTextStyle) return false;
        styled |= c == kEmojiStyle || c == kKeycap || c == kZeroWidthJoiner || isTag(c) || hasProperty(c, UCHAR_EMOJI_MODIFIER);
    }
    const bool emoji = hasProperty(first, UCHAR_REGIONAL_INDICATOR) || hasProperty(first, UCHAR_EMOJI_PRESENTATION) ||
                       (styled && hasProperty(first, UCHAR_EMOJI));
    return emoji && emojiFace.inFontUcs4(first);
}

// The face emoji are drawn from, alone: VS16, which it reads through its variation table, would
// otherwise come from another face and split the sequence.
QFont emojiFaceLike(QFont font) {
    font.setFamilies({QString::fromLatin1(QtTextLine::kEmojiFamily)});
    font.setBold(false);
    font.setItalic(false);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    return font;
}

// The text, and the ranges of it that are emoji clusters (the clusters a line is cut on), in the
// emoji face, neighbours joined; none where the machine lacks that face (Qt's fallback then draws
// what it can).
struct Shaped {
    QString text;
    QList<QTextLayout::FormatRange> emoji;
};

Shaped withEmojiRanges(const std::string& text, const QFont& emojiFace) {
    if (!mayHoldEmoji(text) || QFontInfo(emojiFace).family() != QLatin1String(QtTextLine::kEmojiFamily))
        return {QString::fromStdString(text), {}};
    static const DefaultTextMeasurer kClusters;
    const std::vector<std::size_t> bounds = kClusters.characterBounds(text);
    const QFontMetricsF metrics(emojiFace, &referenceDevice());
    QTextCharFormat format;
    format.setFont(emojiFace);
    Shaped out;
    out.text.reserve(qsizetype(text.size()));
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        // Cluster by cluster, so that a range is where its cluster is, whatever the bytes.
        const QString cluster = QString::fromUtf8(text.data() + bounds[i], qsizetype(bounds[i + 1] - bounds[i]));
        const int start = int(out.text.size());
        out.text += cluster;
        if (!isEmojiCluster(cluster, metrics)) continue;
        if (!out.emoji.isEmpty() && out.emoji.back().start + out.emoji.back().length == start)
            out.emoji.back().length += int(cluster.size());
        else
            out.emoji.append({start, int(cluster.size()), format});
    }
    return out;
}

}  // namespace

std::unique_ptr<QtTextLine> QtTextLine::ifEmoji(const std::string& text, const Font& font) {
    if (!mayHoldEmoji(text)) return nullptr;
    const Shaped shaped = withEmojiRanges(text, emojiFaceLike(toQFont(font)));
    if (shaped.emoji.isEmpty()) return nullptr;
    std::unique_ptr<QtTextLine> line(new QtTextLine(font));
    line->layOut(shaped.text, shaped.emoji);
    return line;
}

QtTextLine::QtTextLine(const std::string& text, const Font& font) : QtTextLine(font) {
    const Shaped shaped = withEmojiRanges(text, emojiFaceLike(toQFont(font)));
    layOut(shaped.text, shaped.emoji);
}

QtTextLine::QtTextLine(const Font& font) : layout_(QString(), toQFont(font), &referenceDevice()) {}

void QtTextLine::layOut(const QString& text, const QList<QTextLayout::FormatRange>& emoji) {
    layout_.setText(text);
    layout_.setFormats(emoji);
    // One line, as QPainter::drawText lays it: no wrapping, the direction from the text.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout_.setTextOption(option);
    layout_.beginLayout();
    line_ = layout_.createLine();
    layout_.endLayout();
}

float QtTextLine::width() const { return line_.isValid() ? float(line_.horizontalAdvance()) : 0.0f; }

QList<QGlyphRun> QtTextLine::glyphRuns() const { return layout_.glyphRuns(); }

void QtTextLine::draw(QPainter& painter, QPointF baseline) const {
    if (line_.isValid()) line_.draw(&painter, QPointF(baseline.x(), baseline.y() - line_.ascent()));
}

}  // namespace ui::qt
