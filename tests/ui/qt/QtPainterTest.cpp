#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/GraphicsContext.h"
#include "ui/ImageLibrary.h"
#include "ui/RecordingContext.h"
#include "ui/TabBar.h"
#include "ui/TextLayout.h"
#include "ui/View.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtFonts.h"
#include "ui/qt/QtGraphicsContext.h"
#include "ui/qt/QtImageDecoder.h"
#include "ui/qt/QtRenderer.h"
#include "ui/qt/QtTextMeasurer.h"
#include "support/TempFolder.h"

namespace {

// A view that draws whatever the test gives it.
class Canvas : public ui::View {
public:
    explicit Canvas(ui::Rect frame, std::function<void(ui::GraphicsContext&)> paint)
        : ui::View(frame), paint_(std::move(paint)) {}
    void draw(ui::GraphicsContext& ctx, const ui::Rect&) override { paint_(ctx); }

private:
    std::function<void(ui::GraphicsContext&)> paint_;
};

QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

bool nearArgb(QColor a, QColor b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

#define EXPECT_PIXEL(image, x, y, ...) \
    EXPECT_TRUE(nearArgb(pixel(image, x, y), __VA_ARGS__)) \
        << "(" << x << "," << y << ") is " << pixel(image, x, y).name(QColor::HexArgb).toStdString()

class QtPainter : public ::testing::Test {
protected:
    void SetUp() override { ui::qt::ensureApplication(); }

    QImage paint(std::function<void(ui::GraphicsContext&)> fn, float scale = 2) {
        auto view = std::make_shared<Canvas>(ui::Rect(0, 0, 100, 100), std::move(fn));
        return ui::qt::renderToImage(*view, scale);
    }
};

TEST_F(QtPainter, DejaVuGlyphsRender) {
    ui::qt::QtTextMeasurer m;
    for (const auto& font : {ui::Font::system(17), ui::Font::bold(13), ui::Font::named("Courier", 12),
                             ui::Font::named("Georgia-Italic", 12)}) {
        QFont qf = ui::qt::toQFont(font);
        EXPECT_TRUE(QFontInfo(qf).family().startsWith("DejaVu")) << font.describe();
        QFontMetrics qm(qf);
        for (QChar c : QStringLiteral("AZaz09,.:%/äöüß°–…"))
            EXPECT_TRUE(qm.inFont(c)) << font.describe() << " lacks U+" << std::hex << int(c.unicode());
        EXPECT_TRUE(m.hasGlyphs("Fennowlark 24,5 km/h – 3°C", font));
    }
    // Real metrics, not a fixed width per character.
    EXPECT_LT(m.width("iiii", ui::Font::system(17)), m.width("WWWW", ui::Font::system(17)));
    EXPECT_GT(m.width("Ride", ui::Font::bold(17)), m.width("Ride", ui::Font::system(17)));
    EXPECT_GT(m.lineHeight(ui::Font::system(17)), 17);
    EXPECT_FALSE(m.hasGlyphs("\xEE\x80\x80", ui::Font::system(17)));  // a private-use character
}

TEST_F(QtPainter, KeptWidthsAnswerAsAFreshMeasurerDoes) {
    // More texts than the measurer keeps, each asked twice, in two faces and sizes: every answer
    // is the one a measurer that never saw the text gives.
    constexpr std::size_t kKept = 32 * 1024;
    ui::qt::QtTextMeasurer kept(kKept);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < kKept / ui::qt::QtTextMeasurer::kEntryBytes + 40; ++i)
        texts.push_back(std::to_string(i * 7) + (i % 3 ? "" : ".5") + (i % 5 ? "" : " km/h"));
    texts.push_back("");
    for (const auto& font : {ui::Font::bold(39), ui::Font::system(12), ui::Font::bold(39 * 0.66f)}) {
        for (int round = 0; round < 2; ++round) {
            for (std::size_t i = 0; i < texts.size(); i += round ? 1 : 3) {
                ui::qt::QtTextMeasurer fresh;
                ASSERT_EQ(kept.width(texts[i], font), fresh.width(texts[i], font)) << texts[i] << " " << font.describe();
            }
        }
    }
}

// What the measurer keeps stays within its bytes whatever it is asked: texts of 64 KiB (a long
// note measured whole), many short ones in many sizes (a number shrunk to fit as it changes).
TEST_F(QtPainter, KeptWidthsStayWithinTheirBytes) {
    constexpr std::size_t kKept = 64 * 1024;
    ui::qt::QtTextMeasurer m(kKept);
    const ui::qt::QtTextMeasurer fresh;
    std::size_t most = 0;
    for (int i = 0; i < 20; ++i) {
        const std::string note = std::string(64 * 1024 - 8, char('a' + i % 26)) + std::to_string(i);
        EXPECT_EQ(m.width(note, ui::Font::system(14)), fresh.width(note, ui::Font::system(14)));
        most = std::max(most, m.keptBytes());
    }
    EXPECT_LE(most, 4u * ui::qt::QtTextMeasurer::kFaceBytes);  // the face, not the notes
    for (int i = 0; i < 3000; ++i) {
        const std::string number = std::to_string(i * 37) + " km";
        const ui::Font font = ui::Font::bold(20 + float(i % 50) * 0.37f);
        EXPECT_EQ(m.width(number, font), fresh.width(number, font)) << number;
        most = std::max(most, m.keptBytes());
    }
    EXPECT_LE(most, kKept);
    EXPECT_GT(most, kKept / 2);  // it does keep
}

// The real widths, counting the sizes asked for: each new size is a face Qt loads.
class CountingMeasurer : public ui::TextMeasurer {
public:
    float width(const std::string& text, const ui::Font& font) const override {
        sizes.insert(font.size());
        return real.width(text, font);
    }
    float lineHeight(const ui::Font& font) const override { return real.lineHeight(font); }
    float ascent(const ui::Font& font) const override { return real.ascent(font); }
    float faceSize(const ui::Font& font) const override { return real.faceSize(font); }
    ui::qt::QtTextMeasurer real;
    mutable std::set<float> sizes;
};

// Text shrunk to fit gets the size that halving the range on measured widths gets, to the bit,
// while measuring at three sizes instead of one for each step (a few more now and then, where
// a guessed width was too close to call).
TEST_F(QtPainter, TextShrunkToFitGetsTheHalvingsSizeFromFewSizesMeasured) {
    const ui::qt::QtTextMeasurer real;
    auto halving = [&](const std::string& text, const ui::Font& font, float width, float minimum) {
        float lo = std::min(minimum, font.size()), hi = font.size();
        if (real.width(text, font) <= width) return hi;
        if (real.width(text, font.withSize(lo)) > width) return lo;
        for (int i = 0; i < 20 && hi - lo > 0.05f; ++i) {
            const float mid = (lo + hi) / 2;
            if (real.width(text, font.withSize(mid)) <= width) lo = mid;
            else hi = mid;
        }
        return lo;
    };
    const std::vector<std::string> texts{"Sessions", "Duration", "Elevation gain", "W", "1:23:45", "12 345 m",
                                         "Höhenmeter – Gesamt", "iiiiiiiiiiii"};
    const std::vector<ui::Font> fonts{ui::Font::system(100), ui::Font::bold(17), ui::Font::named("Helvetica-Condensed", 39)};
    int shrunk = 0, cases = 0, guessesThatFailed = 0;
    for (const auto& font : fonts)
        for (const auto& text : texts)
            for (float width : {3.f, 20.f, 47.5f, 61.f, 93.f, 140.f, 333.f})
                for (float minimum : {0.f, 7.f, 12.5f}) {
                    CountingMeasurer counting;
                    const float fitted = ui::fittingFontSize(text, font, width, minimum, counting);
                    ASSERT_EQ(fitted, halving(text, font, width, minimum))
                        << text << " in " << width << " from " << font.describe() << " down to " << minimum;
                    ++cases;
                    EXPECT_LE(counting.sizes.size(), 5u) << text << " in " << width;
                    guessesThatFailed += counting.sizes.size() > 3;
                    shrunk += fitted < font.size() && fitted > minimum;
                }
    EXPECT_GT(shrunk, cases / 3);  // most end between the bounds, where the halving runs
    EXPECT_LE(guessesThatFailed, cases / 50);
}

TEST_F(QtPainter, ShapesTransformsAndClips) {
    QImage image = paint([](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::red());
        ctx.fillRect({10, 10, 20, 20});
        ctx.save();
        ctx.translate(50, 0);
        ctx.setFillColor(ui::Color(0, 0, 1, 0.5f));
        ctx.fillEllipse({0, 10, 20, 20});
        ctx.restore();
        ctx.save();
        ctx.clipToRect({10, 60, 10, 30});
        ctx.setFillColor(ui::Color::green());
        ctx.fillRect({0, 60, 100, 30});  // only x 10..20 shows
        ctx.restore();
        ctx.setStrokeColor(ui::Color::black());
        ctx.setLineWidth(4);
        ctx.strokeLine({40, 80}, {90, 80});
    });
    ASSERT_EQ(image.width(), 200);
    EXPECT_PIXEL(image, 40, 40, QColor(255, 0, 0));
    EXPECT_PIXEL(image, 10, 10, QColor(255, 255, 255));
    EXPECT_PIXEL(image, 120, 40, QColor(127, 127, 255));  // half-transparent blue over white
    EXPECT_PIXEL(image, 30, 150, QColor(0, 255, 0));
    EXPECT_PIXEL(image, 50, 150, QColor(255, 255, 255));  // clipped away
    EXPECT_PIXEL(image, 130, 160, QColor(0, 0, 0));
    EXPECT_PIXEL(image, 130, 170, QColor(255, 255, 255));
}

TEST_F(QtPainter, GradientsStopAtTheirEndsWhenNotExtended) {
    QImage image = paint([](ui::GraphicsContext& ctx) {
        ctx.save();
        ctx.clipToRect({0, 0, 100, 40});
        ctx.drawLinearGradient(ui::Gradient::twoColors(ui::Color::red(), ui::Color::blue()), {20, 0}, {80, 0});
        ctx.restore();
        ctx.save();
        ctx.clipToRect({0, 50, 100, 40});
        ctx.drawLinearGradient(ui::Gradient::twoColors(ui::Color::red(), ui::Color::blue()), {20, 0}, {80, 0},
                               false, false);
        ctx.restore();
    });
    EXPECT_PIXEL(image, 10, 20, QColor(255, 0, 0));   // extended start
    EXPECT_PIXEL(image, 190, 20, QColor(0, 0, 255));  // extended end
    EXPECT_PIXEL(image, 100, 20, QColor(128, 0, 127), 12);
    EXPECT_PIXEL(image, 10, 120, QColor(255, 255, 255));
    EXPECT_PIXEL(image, 190, 120, QColor(255, 255, 255));
    EXPECT_PIXEL(image, 100, 120, QColor(128, 0, 127), 12);
}

TEST_F(QtPainter, ShadowsFallOffsetAndSoftened) {
    QImage image = paint([](ui::GraphicsContext& ctx) {
        ctx.setShadow({5, 5}, 0, ui::Color::black());
        ctx.setFillColor(ui::Color::red());
        ctx.fillRect({10, 10, 20, 20});
        ctx.setShadow({0, 10}, 6, ui::Color::blue());
        ctx.fillRect({50, 10, 40, 20});
        ctx.clearShadow();
        ctx.fillRect({10, 60, 20, 20});
    });
    EXPECT_PIXEL(image, 40, 40, QColor(255, 0, 0));   // the shape stays on top
    EXPECT_PIXEL(image, 62, 62, QColor(0, 0, 0));     // the hard shadow, 5 points down and right
    EXPECT_PIXEL(image, 15, 62, QColor(255, 255, 255));
    QColor inside = pixel(image, 140, 70), edge = pixel(image, 140, 82);
    EXPECT_LT(inside.red(), 60);                      // deep in the soft shadow: nearly blue
    EXPECT_GT(edge.red(), inside.red() + 20);         // fading at its edge
    EXPECT_LT(edge.red(), 250);
    EXPECT_PIXEL(image, 140, 110, QColor(255, 255, 255));
    EXPECT_PIXEL(image, 70, 170, QColor(255, 255, 255));  // no shadow once cleared
}

TEST_F(QtPainter, TransparencyLayersCompositeAsOnePicture) {
    QImage image = paint([](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::green());
        ctx.fillRect({0, 50, 100, 50});
        // Two overlapping squares at half alpha: one picture, so the overlap is not darker.
        ctx.setAlpha(0.5f);
        ctx.beginTransparencyLayer();
        ctx.setFillColor(ui::Color::red());
        ctx.fillRect({10, 10, 30, 30});
        ctx.setFillColor(ui::Color::blue());
        ctx.fillRect({25, 10, 30, 30});
        ctx.endTransparencyLayer();
        ctx.setAlpha(1);
        // Source-in inside a layer meets only what the layer holds, not the green below.
        ctx.beginTransparencyLayer();
        ctx.setFillColor(ui::Color::black());
        ctx.fillEllipse({60, 60, 30, 30});
        ctx.setBlendMode(ui::BlendMode::SourceIn);
        ctx.setFillColor(ui::Color::red());
        ctx.fillRect({50, 50, 50, 50});
        ctx.endTransparencyLayer();
    });
    EXPECT_PIXEL(image, 30, 40, QColor(255, 127, 127));   // red alone at half alpha
    EXPECT_PIXEL(image, 60, 40, QColor(127, 127, 255));   // the overlap: blue over red inside the layer
    EXPECT_PIXEL(image, 150, 150, QColor(255, 0, 0));     // the disc, now red
    EXPECT_PIXEL(image, 105, 105, QColor(0, 255, 0));     // green kept outside the disc

    // The shadow current at the layer's beginning falls from the whole picture, once.
    QImage shadowed = paint([](ui::GraphicsContext& ctx) {
        ctx.setShadow({0, 10}, 0, ui::Color::black());
        ctx.beginTransparencyLayer();
        ctx.setFillColor(ui::Color::red());
        ctx.fillRect({10, 10, 20, 20});
        ctx.fillRect({10, 30, 20, 5});
        ctx.endTransparencyLayer();
    });
    EXPECT_PIXEL(shadowed, 40, 40, QColor(255, 0, 0));
    EXPECT_PIXEL(shadowed, 40, 80, QColor(0, 0, 0));      // 10 points below the picture's foot
    EXPECT_PIXEL(shadowed, 80, 40, QColor(255, 255, 255));
}

TEST_F(QtPainter, ViewsRenderToImages) {
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 20, 10));
    view->setBackgroundColor(ui::Color::blue());
    ui::Image picture = view->renderToImage(2);
    EXPECT_EQ(picture.size(), (ui::Size{20, 10}));
    QImage pixels = ui::qt::pixelsOf(picture);
    ASSERT_EQ(pixels.size(), QSize(40, 20));
    EXPECT_PIXEL(pixels, 5, 5, QColor(0, 0, 255));
}

TEST_F(QtPainter, StretchableImagesKeepTheirCaps) {
    // A 10 x 10 point image at scale 2: a 2-point black frame around a green middle.
    QImage pixels(20, 20, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::black);
    QPainter(&pixels).fillRect(4, 4, 12, 12, Qt::green);
    ui::Image image("frame", {10, 10}, 2, std::make_shared<ui::qt::QtImageData>(pixels));
    ui::Image caps = image.resizable({2, 2, 2, 2});
    QImage out = paint([&](ui::GraphicsContext& ctx) { ctx.drawImage(caps, {10, 10, 80, 40}); });
    EXPECT_PIXEL(out, 22, 60, QColor(0, 0, 0));        // left edge stays 2 points wide
    EXPECT_PIXEL(out, 30, 60, QColor(0, 255, 0));      // the middle stretches
    EXPECT_PIXEL(out, 170, 60, QColor(0, 255, 0));
    EXPECT_PIXEL(out, 177, 60, QColor(0, 0, 0));
    QImage plain = paint([&](ui::GraphicsContext& ctx) { ctx.drawImage(image, {10, 10, 80, 40}); });
    EXPECT_PIXEL(plain, 30, 60, QColor(0, 0, 0));  // the frame scales with the whole image
}

TEST_F(QtPainter, TextIsDrawnWhereItIsMeasured) {
    ui::qt::QtTextMeasurer m;
    ui::Font font = ui::Font::bold(20);
    float w = m.width("HHHH", font);
    QImage image = paint([&](ui::GraphicsContext& ctx) {
        ctx.drawText("HHHH", ui::Point{10, 10}, font, ui::Color::black());
    });
    auto darkIn = [&](int x0, int x1, int y0, int y1) {
        int dark = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pixel(image, x, y).lightness() < 100) ++dark;
        return dark;
    };
    int lineBottom = int((10 + m.lineHeight(font)) * 2);
    EXPECT_GT(darkIn(20, int((10 + w) * 2), 20, lineBottom), 200);
    EXPECT_EQ(darkIn(int((10 + w) * 2) + 2, 200, 0, 200), 0);  // nothing right of the measured width
    EXPECT_EQ(darkIn(0, 200, lineBottom + 2, 200), 0);        // nor below the line
}

// Emoji in a note or a route's name come from the colour emoji face beside the DejaVu ones: drawn
// in their colours within their measured width, not as empty boxes (outlines in the text's colour).
TEST_F(QtPainter, EmojiAreDrawnInColourWhereTheyAreMeasured) {
    ui::qt::QtTextMeasurer m;
    const ui::Font font = ui::Font::system(20);
    const std::string emoji = "\xF0\x9F\x9A\xB2\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // bicycle, thumbs up, skin tone
    const float w = m.width(emoji, font);
    QImage image = paint([&](ui::GraphicsContext& ctx) { ctx.drawText(emoji, ui::Point{10, 10}, font, ui::Color::black()); });
    auto colouredIn = [&](int x0, int x1) {
        int coloured = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = x0; x < x1; ++x) {
                const QColor c = pixel(image, x, y);
                if (c.alpha() > 128 && std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80)
                    ++coloured;
            }
        return coloured;
    };
    EXPECT_GT(colouredIn(20, int((10 + w) * 2)), 400);
    EXPECT_EQ(colouredIn(int((10 + w) * 2) + 2, 200), 0);
    // Two glyphs: the skin tone goes with the hand, not beside it.
    EXPECT_LT(w, m.width("\xF0\x9F\x9A\xB2\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\xF0\x9F\x8F\xBD", font) - 10);
}

TEST_F(QtPainter, DecodesPngFilesFromTheLibraryAndWritesScreenshots) {
    const testsupport::TempFolder folder("qtpainter");
    const auto dir = folder.path();
    QImage src(8, 4, QImage::Format_ARGB32);
    src.fill(QColor(10, 200, 30));
    ASSERT_TRUE(src.save(QString::fromStdString((dir / "swatch@2x.png").string())));
    ui::ImageLibrary::shared().setSearchFolders({dir.string()});
    ui::Image image = ui::Image::named("swatch");
    ui::ImageLibrary::shared().setSearchFolders({std::string(FENNOWLARK_RESOURCES_DIR),
                                                 std::string(FENNOWLARK_RESOURCES_DIR) + "/images"});
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), (ui::Size{4, 2}));
    EXPECT_FLOAT_EQ(image.scale(), 2);
    EXPECT_FALSE(ui::qt::pixelsOf(image).isNull());

    auto view = std::make_shared<Canvas>(ui::Rect(0, 0, 10, 10),
                                         [&](ui::GraphicsContext& ctx) { ctx.drawImage(image, {0, 0, 10, 10}); });
    std::string png = (dir / "shot.png").string();
    ASSERT_TRUE(ui::qt::renderToPng(*view, png, 2));
    QImage back(QString::fromStdString(png));
    ASSERT_EQ(back.size(), QSize(20, 20));
    EXPECT_FALSE(back.hasAlphaChannel());  // painted over white: colours only
    EXPECT_PIXEL(back, 10, 10, QColor(10, 200, 30));
    EXPECT_FALSE(ui::qt::renderToPng(*view, (dir / "missing-folder/x.png").string(), 2));
}

// Pictures written as PNGs read back pixel for pixel, whatever their format and whether the
// writer may turn the picture into its rows where it lies (one it alone holds) or not.
TEST_F(QtPainter, PicturesWrittenAsPngReadBackTheSame) {
    const testsupport::TempFolder folder("qtpng");
    const auto dir = folder.path();
    auto picture = [](QImage::Format format, bool holes) {
        QImage image(37, 23, format);  // an odd width: rows of every length
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor(x * 7 % 256, y * 11 % 256, (x * y) % 256, holes && x == y ? 0 : 255));
        return image;
    };
    struct Case {
        const char* name;
        QImage::Format format;
        bool holes;
    };
    for (const Case& c : {Case{"premultiplied", QImage::Format_ARGB32_Premultiplied, false},
                          Case{"rgb32", QImage::Format_RGB32, false}, Case{"argb32", QImage::Format_ARGB32, false},
                          Case{"rgb888", QImage::Format_RGB888, false},
                          Case{"with transparent pixels", QImage::Format_ARGB32_Premultiplied, true}}) {
        SCOPED_TRACE(c.name);
        const QImage original = picture(c.format, c.holes);
        const std::string shared = (dir / "shared.png").string(), own = (dir / "own.png").string();
        ASSERT_TRUE(ui::qt::savePng(original, shared, !c.holes));
        ASSERT_TRUE(ui::qt::savePng(QImage(original.copy()), own, !c.holes));
        EXPECT_EQ(original, picture(c.format, c.holes));  // the caller's picture is untouched
        // A buffer painted again after: used up (turned into the rows), kept at its size.
        const std::string reused = (dir / "reused.png").string();
        QImage buffer = original.copy();
        ASSERT_TRUE(ui::qt::savePngReusing(buffer, reused, !c.holes));
        EXPECT_EQ(buffer.size(), original.size());
        for (const std::string& file : {shared, own, reused}) {
            QImage back(QString::fromStdString(file));
            ASSERT_EQ(back.size(), original.size()) << file;
            EXPECT_EQ(back.hasAlphaChannel(), c.holes) << file;
            int wrong = 0;
            for (int y = 0; y < back.height(); ++y)
                for (int x = 0; x < back.width(); ++x)
                    wrong += back.pixelColor(x, y) != original.pixelColor(x, y);
            EXPECT_EQ(wrong, 0) << file;
        }
    }
    // A buffer turned into its rows holds their compressed bytes behind them when they fit there
    // (a flat picture), and not when they do not (noise).
    for (const bool noise : {false, true}) {
        QImage buffer(64, 48, QImage::Format_ARGB32_Premultiplied);
        std::uint32_t seed = 12345;
        for (int y = 0; y < buffer.height(); ++y)
            for (int x = 0; x < buffer.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                buffer.setPixel(x, y, noise ? (0xff000000u | seed >> 8) : (y < 20 ? 0xff2040c0u : 0xffffffffu));
            }
        const QImage original = buffer.copy();
        const std::string file = (dir / "room.png").string();
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(ui::qt::savePngReusing(buffer, file));
        EXPECT_EQ(QImage(QString::fromStdString(file)).convertToFormat(original.format()), original) << noise;
    }
}

// The screen pictures' cycle: a canvas painted, used up as a PNG's rows, painted with the next
// screen. Whatever the next screen draws or leaves undrawn, the canvas shows what a fresh image
// shows: nothing of the screen before, nor of the rows.
TEST_F(QtPainter, ACanvasPaintedAgainShowsNothingOfThePictureBefore) {
    const testsupport::TempFolder folder("qtcanvas");
    const std::string file = (folder / "canvas.png").string();
    auto before = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    before->setBackgroundColor(ui::Color(1, 0, 0));
    auto plain = [](ui::Rect frame) { return std::make_shared<ui::View>(frame); };
    auto green = [&](ui::Rect frame) {
        auto v = plain(frame);
        v->setBackgroundColor(ui::Color(0, 1, 0));
        return v;
    };
    struct Case {
        const char* name;
        std::shared_ptr<ui::View> next;
    };
    std::vector<Case> cases = {{"draws nothing", plain({0, 0, 100, 100})}, {"opaque background", green({0, 0, 100, 100})}};
    {
        auto corner = plain({0, 0, 100, 100});
        auto square = green({0, 0, 10, 10});
        corner->addSubview(square);
        cases.push_back({"draws a corner only", corner});
        auto rounded = green({0, 0, 100, 100});
        rounded->setCornerRadius(20);
        cases.push_back({"rounded background", rounded});
        auto faded = green({0, 0, 100, 100});
        faded->setAlpha(0.5f);
        cases.push_back({"half transparent", faded});
        auto tinted = plain({0, 0, 100, 100});
        tinted->setBackgroundColor(ui::Color(0, 1, 0, 0.5f));
        cases.push_back({"half transparent background", tinted});
        // 99.8 points: the same 200 pixels, the last column only partly covered.
        cases.push_back({"an edge through a pixel", green({0, 0, 99.8f, 100})});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas;
        ui::qt::renderInto(*before, canvas, 2);
        const uchar* buffer = canvas.constBits();
        ASSERT_TRUE(ui::qt::savePngReusing(canvas, file));
        ui::qt::renderInto(*c.next, canvas, 2);
        EXPECT_EQ(canvas.constBits(), buffer);  // the same buffer painted again
        const QImage fresh = ui::qt::renderToImage(*c.next, 2);
        ASSERT_EQ(fresh.size(), QSize(200, 200));
        EXPECT_TRUE(canvas == fresh);
        int reddish = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) reddish += canvas.pixelColor(x, y).green() < 128;
        EXPECT_EQ(reddish, 0);
    }
}

// After each picture large drawings not drawn are let go of, their buffers serving the next large
// ones rasterised; small ones (bars, icons) stay a few pictures longer.
TEST_F(QtPainter, LargeDrawingsReuseTheBuffersOfThoseLetGoAndSmallOnesStayLonger) {
    const testsupport::TempFolder folder("qtpool");
    const auto dir = folder.path();
    auto writeSvg = [&](const std::string& file, int w, int h, const std::string& body) {
        std::ofstream(dir / file) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
                                  << "\">" << body << "</svg>";
    };
    auto fill = [](const char* colour) { return std::string("<rect width=\"320\" height=\"240\" fill=\"") + colour + "\"/>"; };
    ui::qt::releaseDecodedImages();
    ui::ImageLibrary::shared().setSearchFolders({dir.string()});
    writeSvg("first.svg", 320, 240, fill("red"));
    writeSvg("second.svg", 300, 220, "<rect width=\"10\" height=\"10\" fill=\"blue\"/>");  // mostly nothing
    writeSvg("icon.svg", 10, 10, fill("lime"));
    ui::Image first = ui::Image::named("first.png"), second = ui::Image::named("second.png");
    ui::Image icon = ui::Image::named("icon.png");
    const uchar* firstBuffer = nullptr;
    {
        const QImage pixels = ui::qt::pixelsOf(first);
        EXPECT_PIXEL(pixels, 300, 200, QColor(Qt::red));
        firstBuffer = pixels.constBits();
    }
    EXPECT_PIXEL(ui::qt::pixelsOf(icon), 5, 5, QColor(Qt::green));
    ui::qt::releaseImagesAfterPicture();  // both drawn: both stay
    writeSvg("first.svg", 320, 240, fill("black"));
    writeSvg("icon.svg", 10, 10, fill("black"));
    EXPECT_PIXEL(ui::qt::pixelsOf(first), 300, 200, QColor(Qt::red));
    ui::qt::releaseImagesAfterPicture();
    ui::qt::releaseImagesAfterPicture();  // the large one undrawn: let go of; the icon stays
    {
        const QImage pixels = ui::qt::pixelsOf(second);
        EXPECT_EQ(pixels.constBits(), firstBuffer);  // on the buffer let go of
        EXPECT_PIXEL(pixels, 2, 2, QColor(Qt::blue));
        EXPECT_PIXEL(pixels, 300, 200, QColor(0, 0, 0, 0));  // nothing of the red drawing before
    }
    EXPECT_PIXEL(ui::qt::pixelsOf(first), 300, 200, QColor(Qt::black));  // read again
    EXPECT_PIXEL(ui::qt::pixelsOf(icon), 5, 5, QColor(Qt::green));  // two pictures later, still kept
    for (int i = 0; i < 5; ++i) ui::qt::releaseImagesAfterPicture();
    EXPECT_PIXEL(ui::qt::pixelsOf(icon), 5, 5, QColor(Qt::black));  // undrawn for long enough: read again
    // When pictures stop for a while: every large one goes, small ones stay.
    writeSvg("icon.svg", 10, 10, fill("blue"));
    writeSvg("first.svg", 320, 240, fill("blue"));
    ui::qt::releaseLargeImages();
    EXPECT_PIXEL(ui::qt::pixelsOf(icon), 5, 5, QColor(Qt::black));
    EXPECT_PIXEL(ui::qt::pixelsOf(first), 300, 200, QColor(Qt::blue));
    // A screen picture's canvas comes from the same pool: the next picture paints on its buffer.
    ui::qt::releaseLargeImages();
    const uchar* canvasBuffer = nullptr;
    {
        const QImage canvas = ui::qt::pooledImage(QSize(640, 960));
        canvasBuffer = canvas.constBits();
    }
    {
        const QImage small = ui::qt::pooledImage(QSize(300, 300));  // not on a buffer over twice its size
        EXPECT_NE(small.constBits(), canvasBuffer);
    }
    EXPECT_EQ(ui::qt::pooledImage(QSize(640, 960)).constBits(), canvasBuffer);
    ui::qt::releaseDecodedImages();
    ui::ImageLibrary::shared().setSearchFolders({std::string(FENNOWLARK_RESOURCES_DIR),
                                                 std::string(FENNOWLARK_RESOURCES_DIR) + "/images"});
}

// The library's images are sized from their files' headers and read when first drawn, then kept
// until released: a file changed in between shows which read it is drawn from.
TEST_F(QtPainter, LibraryImagesAreReadWhenFirstDrawnAndKeptUntilReleased) {
    const testsupport::TempFolder folder("qtlazy");
    const auto dir = folder.path();
    auto writeSvg = [&](const std::string& file, const std::string& root, const char* colour) {
        std::ofstream(dir / file) << "<svg xmlns=\"http://www.w3.org/2000/svg\" " << root << "><rect width=\"100%\" "
                                  << "height=\"100%\" fill=\"" << colour << "\"/></svg>";
    };
    auto writePng = [&](const std::string& file, QColor colour) {
        QImage pixels(12, 8, QImage::Format_ARGB32);
        pixels.fill(colour);
        ASSERT_TRUE(pixels.save(QString::fromStdString((dir / file).string())));
    };
    struct Case {
        std::string name;
        std::function<void(QColor)> write;
        ui::Size size;
    };
    const Case cases[] = {
        {"sized.png", [&](QColor c) { writeSvg("sized.svg", "width=\"30\" height=\"20\"", c.name().toUtf8().data()); }, {30, 20}},
        // No size on its root element: read whole at once (what Qt SVG makes of its view box).
        {"boxed.png", [&](QColor c) { writeSvg("boxed.svg", "viewBox=\"0 0 16 10\"", c.name().toUtf8().data()); }, {16, 10}},
        {"bitmap", [&](QColor c) { writePng("bitmap@2x.png", c); }, {6, 4}},
    };
    for (const auto& c : cases) c.write(Qt::red);  // there before the folder is first looked in
    ui::ImageLibrary::shared().setSearchFolders({dir.string()});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(Qt::red);
        ui::Image image = ui::Image::named(c.name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_FLOAT_EQ(image.scale(), 2);
        const bool readAtOnce = c.name == "boxed.png";
        c.write(Qt::blue);
        EXPECT_PIXEL(ui::qt::pixelsOf(image), 1, 1, readAtOnce ? QColor(Qt::red) : QColor(Qt::blue));
        EXPECT_EQ(ui::qt::pixelsOf(image).size(), QSize(int(c.size.width * 2), int(c.size.height * 2)));
        c.write(Qt::green);
        EXPECT_PIXEL(ui::qt::pixelsOf(image), 1, 1, readAtOnce ? QColor(Qt::red) : QColor(Qt::blue));  // kept
        ui::qt::releaseDecodedImages();
        if (!readAtOnce) EXPECT_PIXEL(ui::qt::pixelsOf(image), 1, 1, QColor(Qt::green));  // read again
    }
    // Released after a picture: only what it drew stays.
    ui::Image shown = ui::Image::named("sized.png"), hidden = ui::Image::named("bitmap");
    EXPECT_PIXEL(ui::qt::pixelsOf(shown), 1, 1, QColor(Qt::green));
    EXPECT_PIXEL(ui::qt::pixelsOf(hidden), 1, 1, QColor(Qt::green));
    ui::qt::releaseUndrawnImages();  // both drawn since the last release: both stay
    cases[0].write(Qt::blue);
    cases[2].write(Qt::blue);
    EXPECT_PIXEL(ui::qt::pixelsOf(shown), 1, 1, QColor(Qt::green));
    ui::qt::releaseUndrawnImages();
    EXPECT_PIXEL(ui::qt::pixelsOf(shown), 1, 1, QColor(Qt::green));
    EXPECT_PIXEL(ui::qt::pixelsOf(hidden), 1, 1, QColor(Qt::blue));
    // A file that turns out unreadable when drawn draws nothing, and the picture goes on.
    writeSvg("broken.svg", "width=\"10\" height=\"10\"", "red");
    ui::Image broken = ui::Image::named("broken.png");
    std::ofstream(dir / "broken.svg") << "<svg width=\"10\" height=\"10\"><rect";
    EXPECT_TRUE(ui::qt::pixelsOf(broken).isNull());
    QImage out = paint([&](ui::GraphicsContext& ctx) { ctx.drawImage(broken, {0, 0, 10, 10}); });
    EXPECT_PIXEL(out, 5, 5, QColor(Qt::white));
    ui::ImageLibrary::shared().setSearchFolders({std::string(FENNOWLARK_RESOURCES_DIR),
                                                 std::string(FENNOWLARK_RESOURCES_DIR) + "/images"});
}

}  // namespace

// Five tabs: a long title takes a smaller size before it is cut ("Offline Map", not "Offline M…").
TEST(QtTabBar, LongTitlesShrinkToTheirTabBeforeTheyAreCut) {
    ui::qt::ensureApplication();
    ui::TextMeasurer::install(std::make_shared<ui::qt::QtTextMeasurer>());
    ui::TabBar bar(ui::Rect(0, 431, 320, 49));
    std::vector<ui::TabBar::Item> items;
    for (const char* title : {"Session", "History", "Routes", "Offline Map", "Settings"})
        items.push_back(std::make_shared<ui::TabBarItem>(title, ui::Image(), 0));
    bar.setItems(items);
    ui::RecordingContext ctx;
    bar.draw(ctx, bar.bounds());
    int titles = 0;
    for (const auto& op : ctx.ops) {
        if (op.kind != ui::DrawOp::Kind::Text) continue;
        ++titles;
        EXPECT_LE(ui::TextMeasurer::current().width(op.text, op.font), op.rect.width()) << op.text;
        EXPECT_EQ(op.text.find("\xE2\x80\xA6"), std::string::npos) << op.text;
    }
    EXPECT_EQ(titles, 5);
    ui::TextMeasurer::install(nullptr);
}
