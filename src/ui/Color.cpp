/*
 * Builds pattern colours, and compares and prints colours by image name when they have a pattern,
 * by components otherwise.
 */
#include "ui/Color.h"

#include <cstdio>

#include "ui/Image.h"

namespace ui {

Color Color::withPattern(const Image& image) {
    Color c{0, 0, 0, 1};
    c.pattern = std::make_shared<const Image>(image);
    return c;
}

bool Color::operator==(const Color& o) const {
    if (pattern || o.pattern) {
        // A pattern never equals a plain colour, whatever the components of either.
        if (!pattern || !o.pattern) return false;
        return pattern->name() == o.pattern->name();
    }
    return r == o.r && g == o.g && b == o.b && a == o.a;
}

std::string Color::describe() const {
    if (pattern) return "pattern(" + pattern->name() + ")";
    char buf[64];
    std::snprintf(buf, sizeof buf, "rgba(%.3f,%.3f,%.3f,%.3f)", r, g, b, a);
    return buf;
}

}  // namespace ui
