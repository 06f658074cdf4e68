/*
 * Answers style questions about a font from its kind or, for a named one, from words in its name,
 * and formats it as text.
 */
#include "ui/Font.h"

#include <cstdio>

namespace ui {

// Case matters: "Helvetica-Bold" matches "Bold", "helvetica-bold" does not.
static bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

bool Font::isBold() const {
    return kind_ == Kind::Bold || (kind_ == Kind::Named && (contains(name_, "Bold") || contains(name_, "Black")));
}

bool Font::isItalic() const {
    return kind_ == Kind::Italic || (kind_ == Kind::Named && (contains(name_, "Italic") || contains(name_, "Oblique")));
}

std::string Font::describe() const {
    char buf[32];
    // %g drops trailing zeros, so 17 prints as "17" and 12.5 as "12.5".
    std::snprintf(buf, sizeof buf, "%g", size_);
    switch (kind_) {
    case Kind::System: return std::string("system ") + buf;
    case Kind::Bold: return std::string("bold ") + buf;
    case Kind::Italic: return std::string("italic ") + buf;
    case Kind::Named: break;
    }
    return name_ + " " + buf;
}

}  // namespace ui
