#pragma once
// Colour as red, green, blue and alpha from 0 to 1, or a pattern of a tiled image.
#include <memory>
#include <string>

namespace ui {

class Image;

struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    // A pattern colour tiles this image; r, g, b, a are then unused.
    std::shared_ptr<const Image> pattern;

    Color() = default;
    Color(float red, float green, float blue, float alpha = 1) : r(red), g(green), b(blue), a(alpha) {}
    // Components given from 0 to 255, alpha from 0 to 1.
    static Color rgb255(int red, int green, int blue, float alpha = 1) {
        return {red / 255.0f, green / 255.0f, blue / 255.0f, alpha};
    }
    static Color white(float white = 1, float alpha = 1) { return {white, white, white, alpha}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    static Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    static Color lightGray() { return {2 / 3.0f, 2 / 3.0f, 2 / 3.0f, 1}; }
    static Color darkGray() { return {1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1}; }
    static Color yellow() { return {1, 1, 0, 1}; }
    static Color orange() { return {1, 0.5f, 0, 1}; }
    static Color withPattern(const Image& image);

    Color withAlpha(float alpha) const {
        Color c = *this;
        c.a = alpha;
        return c;
    }
    bool isPattern() const { return pattern != nullptr; }
    bool isClear() const { return !pattern && a <= 0; }
    bool operator==(const Color& o) const;
    // "rgba(0.500,0.000,1.000,1.000)", for tests and logs.
    std::string describe() const;
};

}  // namespace ui
