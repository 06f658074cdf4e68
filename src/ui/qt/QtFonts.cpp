/*
 * Maps a ui font to a Qt one in two steps: the name picks a family, then size, weight and slant
 * are set on it. The same resolution is given to the image used for measuring and to those painted
 * on.
 */
#include "ui/qt/QtFonts.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ui::qt {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

QString familyFor(const Font& font) {
    if (font.kind() != Font::Kind::Named) return QStringLiteral("DejaVu Sans");
    std::string n = lower(font.name());
    // The order decides names that match twice: "DejaVu Sans Mono" must stop here, before the sans
    // fallback. "sans-serif" fails the serif test below because it also holds "sans".
    if (n.find("courier") != std::string::npos || n.find("mono") != std::string::npos ||
        n.find("menlo") != std::string::npos)
        return QStringLiteral("DejaVu Sans Mono");
    if (n.find("georgia") != std::string::npos || n.find("times") != std::string::npos ||
        (n.find("serif") != std::string::npos && n.find("sans") == std::string::npos))
        return QStringLiteral("DejaVu Serif");
    if (n.find("condensed") != std::string::npos) return QStringLiteral("DejaVu Sans Condensed");
    return QStringLiteral("DejaVu Sans");
}

}  // namespace

QFont toQFont(const Font& font) {
    QFont f(familyFor(font));
    // Qt refuses point sizes of zero or less, hence the floor.
    f.setPointSizeF(std::max(0.5f, font.size()));
    f.setBold(font.isBold());
    f.setItalic(font.isItalic());
    // Metrics must not depend on where the text is drawn: no hinting, no kerning surprises.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void setPointResolution(QImage& image) {
    // 72 / 0.0254 is about 2834.6, rounded to 2835 dots per metre.
    const int dotsPerMeter = qRound(72.0 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
}

const QImage& referenceDevice() {
    // Built once, even when threads race here, and never freed, so the reference stays valid until
    // exit.
    static const QImage* image = [] {
        auto* im = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        setPointResolution(*im);
        return im;
    }();
    return *image;
}

}  // namespace ui::qt
