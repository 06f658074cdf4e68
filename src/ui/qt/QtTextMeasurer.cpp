#include "ui/qt/QtTextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QTextBoundaryFinder>

#include "ui/qt/QtFonts.h"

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
    const float w = static_cast<float>(f->metrics->horizontalAdvance(QString::fromStdString(text)));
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

std::vector<std::size_t> QtTextMeasurer::characterBounds(std::string_view text) const {
    // The code points as the layout counts them (a lead byte and the continuation bytes after
    // it), turned into UTF-16 here so that each unit knows its byte; malformed ones are U+FFFD.
    QString s;
    std::vector<std::size_t> byteOf;  // of each UTF-16 unit, then the end
    s.reserve(qsizetype(text.size()));
    byteOf.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        std::size_t n = 1;
        while (i + n < text.size() && (byte(i + n) & 0xC0) == 0x80) ++n;
        const unsigned char lead = byte(i);
        const std::size_t length =
            lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        char32_t c = 0xFFFD;
        if (length == n) {
            char32_t v = length == 1 ? lead : lead & (0x7F >> length);
            for (std::size_t k = 1; k < n; ++k) v = (v << 6) | (byte(i + k) & 0x3F);
            const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (v >= least[length] && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) c = v;
        }
        if (QChar::requiresSurrogates(c)) {
            s.append(QChar(QChar::highSurrogate(c)));
            s.append(QChar(QChar::lowSurrogate(c)));
            byteOf.insert(byteOf.end(), 2, i);
        } else {
            s.append(QChar(char16_t(c)));
            byteOf.push_back(i);
        }
        i += n;
    }
    byteOf.push_back(text.size());
    std::vector<std::size_t> out{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        out.push_back(byteOf[std::size_t(at)]);
    return out;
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
