#pragma once
// A font: the system face (regular, bold, italic) or a named family, at a size in points.
#include <string>

namespace ui {

class Font {
public:
    enum class Kind { System, Bold, Italic, Named };

    Font() = default;
    static Font system(float size) { return Font(Kind::System, {}, size); }
    static Font bold(float size) { return Font(Kind::Bold, {}, size); }
    static Font italic(float size) { return Font(Kind::Italic, {}, size); }
    // A family by name, e.g. "Helvetica-Bold"; a name ending in "Bold"/"-Bold" reads as bold.
    static Font named(const std::string& name, float size) { return Font(Kind::Named, name, size); }
    static float systemFontSize() { return 14; }
    static float labelFontSize() { return 17; }
    static float buttonFontSize() { return 18; }

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    float size() const { return size_; }
    bool isBold() const;
    bool isItalic() const;
    Font withSize(float size) const { return Font(kind_, name_, size); }
    bool operator==(const Font&) const = default;
    std::string describe() const;

private:
    Font(Kind k, std::string n, float s) : kind_(k), name_(std::move(n)), size_(s) {}
    Kind kind_ = Kind::System;
    std::string name_;
    float size_ = 17;
};

}  // namespace ui
