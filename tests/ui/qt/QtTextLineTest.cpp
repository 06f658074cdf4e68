// Every script a rider writes is drawn from a face that has it, and an emoji sequence whole from
// the emoji face: checked on the glyphs the painter draws, each with the face it comes from.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/CannotRunHere.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtFonts.h"
#include "ui/qt/QtGraphicsContext.h"
#include "ui/qt/QtTextLine.h"
#include "ui/qt/QtTextMeasurer.h"

namespace {

struct Glyph {
    std::string face;  // empty: Qt's box, drawn where no face has the character
    quint32 index;
};

std::vector<Glyph> glyphsOf(const std::string& text, const ui::Font& font) {
    std::vector<Glyph> out;
    const ui::qt::QtTextLine line(text, font);
    for (const QGlyphRun& run : line.glyphRuns()) {
        // Qt's box holds no font tables (and no family name to ask for).
        const QRawFont raw = run.rawFont();
        const std::string face = raw.fontTable("cmap").isEmpty() ? std::string() : raw.familyName().toStdString();
        for (quint32 index : run.glyphIndexes()) out.push_back({face, index});
    }
    return out;
}

std::string describe(const std::vector<Glyph>& glyphs) {
    std::string s;
    for (const Glyph& g : glyphs) s += " " + (g.face.empty() ? std::string("(box)") : g.face) + ":" + std::to_string(g.index);
    return s;
}

const ui::Font kFonts[] = {ui::Font::system(15), ui::Font::bold(13)};

// The faces the font packages bring; a machine without them cannot tell.
class ScriptsAndEmoji : public ::testing::Test {
protected:
    void SetUp() override {
        ui::qt::ensureApplication();
        const QStringList families = QFontDatabase::families();
        for (const char* face : {"DejaVu Sans", "Noto Sans Thai", "Noto Sans Khmer", "Noto Sans Ethiopic", "Noto Sans CJK SC",
                                 ui::qt::QtTextLine::kEmojiFamily})
            if (!families.contains(QString::fromLatin1(face)))
                CANNOT_RUN_HERE() << "the face " << face << " is not installed (packages.txt: fonts-noto-core, "
                                  << "fonts-noto-cjk, fonts-noto-color-emoji)";
    }
};

}  // namespace

// One text a script, as a rider names a route or writes a note: no glyph drawn is the missing
// glyph (glyph 0, the empty box) of its face, nor Qt's box for a character no face has. Latin
// stays in the program's text face, and emoji come from the emoji face, not from the black
// copies in DejaVu or the symbol faces.
TEST_F(ScriptsAndEmoji, EveryScriptIsDrawnFromAFaceThatHasIt) {
    const struct Row {
        const char* script;
        const char* text;
        const char* face;  // the only face drawn from, where one is wanted
    } rows[] = {
        {"Latin", "Fennowlark: Köln – Straße, 24,5 km/h", "DejaVu Sans"},
        {"Greek", "Ποδήλατο στην Αθήνα", nullptr},
        {"Cyrillic", "Велосипед по Москве", nullptr},
        {"Arabic", "دراجة في القاهرة", nullptr},
        {"Hebrew", "אופניים בתל אביב", nullptr},
        {"Devanagari", "दिल्ली में साइकिल", nullptr},
        {"Bengali", "ঢাকায় সাইকেল", nullptr},
        {"Tamil", "சென்னையில் மிதிவண்டி", nullptr},
        {"Thai", "ปั่นจักรยานในกรุงเทพ", nullptr},
        {"Khmer", "ជិះកង់នៅភ្នំពេញ", nullptr},
        {"Sinhala", "කොළඹ බයිසිකලය", nullptr},
        {"Myanmar", "ရန်ကုန် စက်ဘီး", nullptr},
        {"Georgian", "ველოსიპედი თბილისში", nullptr},
        {"Armenian", "Հեծանիվ Երևանում", nullptr},
        {"Ethiopic", "ብስክሌት በአዲስ አበባ", nullptr},
        {"Chinese", "在北京骑自行车", nullptr},
        {"Japanese", "東京でサイクリング", nullptr},
        {"Korean", "서울에서 자전거", nullptr},
        {"emoji", "🚲😀👍⛺", ui::qt::QtTextLine::kEmojiFamily},
    };
    for (const Row& row : rows) {
        for (const ui::Font& font : kFonts) {
            const std::vector<Glyph> glyphs = glyphsOf(row.text, font);
            ASSERT_FALSE(glyphs.empty()) << row.script;
            const bool boxed = std::any_of(glyphs.begin(), glyphs.end(), [](const Glyph& g) { return g.face.empty() || g.index == 0; });
            EXPECT_FALSE(boxed) << row.script << " in " << font.describe() << ":" << describe(glyphs);
            if (row.face)
                EXPECT_TRUE(std::all_of(glyphs.begin(), glyphs.end(), [&](const Glyph& g) { return g.face == row.face; }))
                    << row.script << " in " << font.describe() << " not all from " << row.face << ":" << describe(glyphs);
        }
    }
}

// An emoji sequence is one glyph of the emoji face, alone and between Latin and Thai words, and
// measures as wide as a single emoji: the ♀ of the woman cycling, the ❤ before VS16 and the
// digit of a keycap are not taken from the text face.
TEST_F(ScriptsAndEmoji, EmojiSequencesAreOneGlyphOfTheEmojiFace) {
    const struct Row {
        const char* what;
        const char* text;
    } rows[] = {
        {"family", "👨‍👩‍👧‍👦"},
        {"flag", "🇩🇪"},
        {"rainbow flag", "🏳️‍🌈"},
        {"woman cycling, skin tone", "🚴🏽‍♀️"},
        {"heart, VS16", "❤️"},
        {"keycap", "1️⃣"},
        {"victory hand, skin tone", "✌🏿"},
    };
    const ui::qt::QtTextMeasurer m;
    const std::string before = "Köln ", after = " สวัสดี";
    for (const Row& row : rows) {
        for (const ui::Font& font : kFonts) {
            const std::vector<Glyph> alone = glyphsOf(row.text, font);
            const bool one = alone.size() == 1 && alone[0].face == ui::qt::QtTextLine::kEmojiFamily && alone[0].index != 0;
            EXPECT_TRUE(one) << row.what << " in " << font.describe() << ":" << describe(alone);

            const std::vector<Glyph> inText = glyphsOf(before + row.text + after, font);
            const std::vector<Glyph> without = glyphsOf(before + after, font);
            const auto fromEmojiFace = std::count_if(inText.begin(), inText.end(), [](const Glyph& g) {
                return g.face == ui::qt::QtTextLine::kEmojiFamily;
            });
            EXPECT_EQ(fromEmojiFace, 1) << row.what << " in text:" << describe(inText);
            EXPECT_EQ(inText.size(), without.size() + 1) << row.what << " in text:" << describe(inText);

            EXPECT_EQ(m.width(row.text, font), m.width("🚲", font)) << row.what << " in " << font.describe();
        }
    }
}

// Drawn by the painter in black, an emoji sequence shows its colours and no ink past the width
// measured for it: the measured width is the drawn one.
TEST_F(ScriptsAndEmoji, PainterDrawsEmojiInColourWithinTheMeasuredWidth) {
    const ui::qt::QtTextMeasurer m;
    const ui::Font font = ui::Font::system(15);
    constexpr float kScale = 2, kLeft = 10;
    for (const std::string text : {"❤️", "🚴🏽‍♀️", "Ride ❤️ 1️⃣"}) {
        QImage image(400, 60, QImage::Format_ARGB32_Premultiplied);
        ui::qt::setPointResolution(image);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            ui::qt::QtGraphicsContext ctx(&painter, kScale);
            ctx.drawTextLine(text, {kLeft, 5}, font, ui::Color::black());
        }
        int coloured = 0, rightmost = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() < 250 || c.green() < 250 || c.blue() < 250) rightmost = std::max(rightmost, x);
                const int most = std::max({c.red(), c.green(), c.blue()}), least = std::min({c.red(), c.green(), c.blue()});
                if (most - least > 120) ++coloured;
            }
        }
        EXPECT_GT(coloured, 20) << text;
        EXPECT_LE(rightmost, int(std::ceil((kLeft + m.width(text, font)) * kScale)) + 1) << text;
    }
}
