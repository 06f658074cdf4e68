#include "ui/qt/QtTextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/qt/QtFonts.h"
#include "ui/qt/QtTextLine.h"

namespace ui::qt {

std::size_t QtTextMeasurer::FaceKeyHash::operator()(const FaceKey& k) const {
    const std::size_t h = std::hash<std::string>{}(k.name) ^ (std::hash<float>{}(k.size) * 31);
    return h ^ (static_cast<std::size_t>(k.kind) << 1);
}

void QtTextMeasurer::keep(std::size_t bytes) const {
    if (kept_ + bytes <= keptLimit_) {
        kept_ += bytes;
        return;
    }
    faces_.clear();
    kept_ = bytes;
}

std::shared_ptr<QtTextMeasurer::Face> QtTextMeasurer::face(const Font& font) const {
    FaceKey key{font.kind(), font.name(), font.size()};
    auto it = faces_.find(key);
    if (it == faces_.end()) {
        auto made = std::make_shared<Face>();
        made->metrics = std::make_unique<QFontMetricsF>(toQFont(font), &referenceDevice());
        keep(kFaceBytes + key.name.size());
        it = faces_.emplace(std::move(key), std::move(made)).first;
    }
    return it->second;
}

std::shared_ptr<QtTextMeasurer::Face> QtTextMeasurer::lockedFace(const Font& font) const {
    std::lock_guard lock(mutex_);
    return face(font);
}

std::size_t QtTextMeasurer::keptBytes() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

float QtTextMeasurer::width(const std::string& text, const Font& font) const {
    std::shared_ptr<Face> f;
    {
        std::lock_guard lock(mutex_);
        f = face(font);
        if (auto it = f->widths.find(text); it != f->widths.end()) return it->second;
    }
    // Measured without the lock: shaping is the slow part, and another thread may measure too.
    // Text with emoji is measured as it is drawn, its emoji whole from the emoji face.
    const std::unique_ptr<QtTextLine> shaped = QtTextLine::ifEmoji(text, font);
    const float w = shaped ? shaped->width() : static_cast<float>(f->metrics->horizontalAdvance(QString::fromStdString(text)));
    if (text.size() > kLongestKeptText) return w;
    std::lock_guard lock(mutex_);
    // The face may have been let go meanwhile (what is kept started over): kept in the new one.
    std::shared_ptr<Face> now = face(font);
    if (now->widths.count(text) == 0) {
        keep(kEntryBytes + text.size());
        now = face(font);  // made again if that started over
        now->widths.emplace(text, w);
    }
    return w;
}

float QtTextMeasurer::lineHeight(const Font& font) const {
    // Lines stand on whole points so that text does not blur between lines.
    return static_cast<float>(std::ceil(lockedFace(font)->metrics->height()));
}

float QtTextMeasurer::faceSize(const Font& font) const {
    // As Qt turns toQFont's point size into the face's pixels: to hundredths, then whole pixels.
    const double hundredths = std::floor(double(std::max(0.5f, font.size())) * 100 + 0.5) / 100;
    return static_cast<float>(qRound(hundredths));
}

float QtTextMeasurer::ascent(const Font& font) const {
    return static_cast<float>(lockedFace(font)->metrics->ascent());
}

bool QtTextMeasurer::hasGlyphs(const std::string& text, const Font& font) const {
    const std::shared_ptr<Face> f = lockedFace(font);
    const QFontMetricsF& m = *f->metrics;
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
