#pragma once
// Pixel checks shared by the tests that paint through Qt at scale 2.
#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace pixels {

// Colour channels equal within `tolerance` (alpha ignored).
inline bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The pixel under a point given in points of a scale-2 picture.
inline QColor atPoint(const QImage& image, float x, float y) { return image.pixelColor(int(x * 2), int(y * 2)); }

// How many pixels of the picture are near the colour.
inline int countNear(const QImage& image, QColor color, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += near(image.pixelColor(x, y), color, tolerance);
    return n;
}

// Where a test leaves a picture for a person to look at.
inline std::string picturePath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("fennowlark-elements-" + name + ".png")).string();
}

}  // namespace pixels
