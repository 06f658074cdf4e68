#pragma once
// One line of text shaped as it is measured and drawn when it holds emoji: the font's face with
// Qt's fallback faces for the scripts it lacks, and every emoji grapheme cluster (a pictograph
// with its VS16, skin tone, ZWJ and what it joins, a flag's pair of regional indicators, a keycap,
// a subdivision flag's tags) whole from the emoji face.
//
// Qt picks a face per character: a sequence whose parts the text face also has comes apart (the
// ♀ of 🚴🏽‍♀️, the ❤ of ❤️, the digit of a keycap drawn black from DejaVu), and the symbol faces
// that cover Unicode's other scripts hold black copies of many emoji. A line without emoji is
// left to Qt's own drawing and metrics, which shape it the same way as this class does.
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QTextLayout>
#include <memory>
#include <string>

#include "ui/Font.h"

namespace ui::qt {

class QtTextLine {
public:
    // The family the emoji face comes from (fonts-noto-color-emoji).
    static constexpr const char* kEmojiFamily = "Noto Color Emoji";

    // `text` is UTF-8.
    QtTextLine(const std::string& text, const Font& font);
    QtTextLine(const QtTextLine&) = delete;
    QtTextLine& operator=(const QtTextLine&) = delete;

    // The line, shaped once, if the text holds a cluster the emoji face draws; else null, and the
    // text is Qt's to draw. A look at its bytes first, its grapheme clusters only where an emoji may be.
    static std::unique_ptr<QtTextLine> ifEmoji(const std::string& text, const Font& font);

    // The advance, as QFontMetricsF::horizontalAdvance gives a line.
    float width() const;
    // Every glyph that is drawn, with its face.
    QList<QGlyphRun> glyphRuns() const;
    // Draws with the painter's pen, the baseline at `baseline` (the font's own ascent below the
    // line's top, whichever faces the line holds).
    void draw(QPainter& painter, QPointF baseline) const;

private:
    explicit QtTextLine(const Font& font);
    void layOut(const QString& text, const QList<QTextLayout::FormatRange>& emoji);

    QTextLayout layout_;
    QTextLine line_;
};

}  // namespace ui::qt
