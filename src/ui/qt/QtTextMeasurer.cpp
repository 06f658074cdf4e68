#include "ui/qt/QtTextMeasurer.h"

#include <cmath>

#include "ui/qt/QtFonts.h"

namespace ui::qt {

const QFontMetricsF& QtTextMeasurer::metrics(const Font& font) const {
    std::lock_guard lock(mutex_);
    std::string key = font.describe();
    auto it = cache_.find(key);
    if (it == cache_.end())
        it = cache_.emplace(key, std::make_unique<QFontMetricsF>(toQFont(font), &referenceDevice())).first;
    return *it->second;
}

float QtTextMeasurer::width(const std::string& text, const Font& font) const {
    return static_cast<float>(metrics(font).horizontalAdvance(QString::fromStdString(text)));
}

float QtTextMeasurer::lineHeight(const Font& font) const {
    // Lines stand on whole points so that text does not blur between lines.
    return static_cast<float>(std::ceil(metrics(font).height()));
}

float QtTextMeasurer::ascent(const Font& font) const { return static_cast<float>(metrics(font).ascent()); }

bool QtTextMeasurer::hasGlyphs(const std::string& text, const Font& font) const {
    const QFontMetricsF& m = metrics(font);
    QString s = QString::fromStdString(text);
    for (auto it = s.cbegin(); it != s.cend(); ++it) {
        char32_t ucs4 = it->unicode();
        if (it->isHighSurrogate() && it + 1 != s.cend() && (it + 1)->isLowSurrogate()) {
            ucs4 = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        if (QChar::isSpace(ucs4)) continue;
        if (!m.inFontUcs4(ucs4)) return false;
    }
    return true;
}

}  // namespace ui::qt
