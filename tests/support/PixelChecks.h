#pragma once
// Pixel checks shared by the tests that paint through Qt at scale 2.
#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempFolder.h"

namespace pixels {

// Colour channels equal within `tolerance` (alpha ignored).
inline bool near(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How far apart two colours read, as the ratio of their relative luminances (1 to 21; text
// wants 4.5 at least).
inline double contrast(QColor a, QColor b) {
    auto luminance = [](QColor c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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

// Where a test leaves a picture for a person to look at: the folder FENNOWLARK_PICTURES_DIR
// names, where they stay; else a folder of the test program's own, gone when the program ends.
inline std::filesystem::path pictureFolder() {
    if (const char* keep = std::getenv("FENNOWLARK_PICTURES_DIR"); keep && *keep) {
        std::error_code ec;
        std::filesystem::create_directories(keep, ec);
        return keep;
    }
    static const testsupport::TempFolder folder("fennowlark-pictures");
    return folder.path();
}
inline std::string picturePath(const std::string& name) {
    return (pictureFolder() / ("fennowlark-elements-" + name + ".png")).string();
}

}  // namespace pixels
