#pragma once
// Text metrics of the DejaVu faces through QFontMetricsF (a text with emoji through QtTextLine,
// as it is drawn); needs a QGuiApplication.
//
// Widths are kept per face and text: a screen asks for the same few texts again and again (a
// live number's digits, its fraction, a title), and Qt shapes a text anew at every question.
// What is kept is bounded in bytes: a text longer than a line is not kept, and past the bound
// everything kept starts over.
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
    // Bytes the kept faces and widths may take (about: each is counted as its text and what a
    // map's entry costs); past them everything kept starts over.
    static constexpr std::size_t kKeptBytes = 1 << 20;
    // A longer text is measured anew each time (a line of text is far shorter).
    static constexpr std::size_t kLongestKeptText = 1024;
    static constexpr std::size_t kEntryBytes = 96, kFaceBytes = 1024;

    explicit QtTextMeasurer(std::size_t keptBytes = kKeptBytes) : keptLimit_(keptBytes) {}

    float width(const std::string& text, const Font& font) const override;
    float lineHeight(const Font& font) const override;
    float ascent(const Font& font) const override;
    // Whole pixels (points, at 72 dpi): Qt sets a face at the rounded pixel size.
    float faceSize(const Font& font) const override;
    // Characters are the grapheme clusters TextMeasurer finds: Qt's own boundaries split an emoji
    // between its UTF-16 halves in a text with Indic or Thai letters, and a flag after an emoji.

    // What is kept now, counted as against kKeptBytes.
    std::size_t keptBytes() const;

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
    // A face stays alive while a measurement holds it, even when what is kept starts over
    // meanwhile. Called with mutex_ held.
    std::shared_ptr<Face> face(const Font& font) const;
    std::shared_ptr<Face> lockedFace(const Font& font) const;
    // Makes room for `bytes` more. Called with mutex_ held.
    void keep(std::size_t bytes) const;

    const std::size_t keptLimit_;
    mutable std::mutex mutex_;
    mutable std::unordered_map<FaceKey, std::shared_ptr<Face>, FaceKeyHash> faces_;
    mutable std::size_t kept_ = 0;
};

}  // namespace ui::qt
