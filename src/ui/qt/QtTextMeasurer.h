#pragma once
// Text metrics of the DejaVu faces through QFontMetricsF; needs a QGuiApplication.
#include <QFont>
#include <QFontMetricsF>
#include <map>
#include <memory>
#include <mutex>

#include "ui/TextMeasurer.h"

namespace ui::qt {

class QtTextMeasurer : public TextMeasurer {
public:
    float width(const std::string& text, const Font& font) const override;
    float lineHeight(const Font& font) const override;
    float ascent(const Font& font) const override;

    // Whether every character of the text has a glyph in the font (no empty boxes).
    bool hasGlyphs(const std::string& text, const Font& font) const;

private:
    const QFontMetricsF& metrics(const Font& font) const;

    mutable std::mutex mutex_;
    mutable std::map<std::string, std::unique_ptr<QFontMetricsF>> cache_;
};

}  // namespace ui::qt
