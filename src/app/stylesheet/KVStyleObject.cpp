/*
 * Renders a converted style value as short text for tests and logs, choosing the form by its kind.
 */
#include "app/stylesheet/KVStyleObject.h"

#include <sstream>

std::string KVStyleObject::describe() const {
    std::ostringstream os;
    switch (kind) {
        case Kind::Nil:
            return "nil";
        case Kind::Number:
            // Booleans are stored as the numbers 1 and 0, so the flag must be tested before the
            // numeric form is used.
            if (isBoolean) return number != 0 ? "bool(YES)" : "bool(NO)";
            // With 15 digits 1234567 stays as written, where the stream's default of 6 would give
            // 1.23457e+06.
            os.precision(15);
            os << "number(" << number << ")";
            return os.str();
        case Kind::Color:
            // A pattern colour is an image, so its name is printed instead of colour components.
            if (color.isPattern()) return "pattern(" + color.pattern->name() + ")";
            return "color(" + color.describe() + ")";
        case Kind::Image:
            return "image(" + image.name() + ")";
        case Kind::Rect:
            os << "rect(" << rect.x() << "," << rect.y() << "," << rect.width() << "," << rect.height() << ")";
            return os.str();
        case Kind::Node:
            return "node";
    }
    return "nil";
}
