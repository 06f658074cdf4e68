#pragma once
// Decoded pixels for ui::Image (PNG, JPEG, GIF through Qt's readers; SVG through Qt SVG).
#include <QImage>
#include <memory>
#include <string>

#include "ui/ImageLibrary.h"

namespace ui::qt {

struct QtImageData : ImageData {
    explicit QtImageData(QImage i) : image(std::move(i)) {}
    QImage image;
};

class QtImageDecoder : public ImageDecoder {
public:
    Image decode(const std::string& path, const std::string& name, float scale) override;
};

// The pixels of an image: its own, or decoded from its file when it came without them.
// A null QImage when there are none.
QImage pixelsOf(const Image& image);

}  // namespace ui::qt
