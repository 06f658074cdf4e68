#pragma once
// Text metrics of the DejaVu faces through QFontMetricsF; needs a QGuiApplication.
//
// Widths are kept per face and text: a screen asks for the same few texts again and again (a
// live number's digits, its fraction, a title), and Qt shapes a text anew at every question.
#include <QFont>
#include <QFontMetricsF>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ui/TextMeasurer.h"

namespace ui::qt {

class QtTextMeasurer : public TextMeasurer {
public:
    // Widths kept per face; past that the face's widths start over (a bound, not a working set).
    static constexpr std::size_t kWidthsPerFace = 512;

    float width(const std::string& text, const Font& font) const override;
    float lineHeight(const Font& font) const override;
    float ascent(const Font& font) const override;
    // Whole pixels (points, at 72 dpi): Qt sets a face at the rounded pixel size.
    float faceSize(const Font& font) const override;

    // Whether every character of the text has a glyph in the font (no empty boxes).
    bool hasGlyphs(const std::string& text, const Font& font) const;

private:
    struct Face {
        std::unique_ptr<QFontMetricsF> metrics;
        std::unordered_map<std::string, float> widths;
    };
    struct FaceKey {
        Font::Kind kind;
        std::string name;
        float size;
        bool operator==(const FaceKey&) const = default;
    };
    struct FaceKeyHash {
        std::size_t operator()(const FaceKey& k) const;
    };
    // Faces are made once and never dropped: a reference stays good. Called with mutex_ held.
    Face& face(const Font& font) const;
    const QFontMetricsF& metrics(const Font& font) const;

    mutable std::mutex mutex_;
    mutable std::unordered_map<FaceKey, std::unique_ptr<Face>, FaceKeyHash> faces_;
};

}  // namespace ui::qt
