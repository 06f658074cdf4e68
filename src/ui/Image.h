#pragma once
// An image by resource name: a size in points, a scale, and stretch caps. Pixels are not held
// here; the painter decodes them (see ImageLibrary) and may attach them as ImageData.
#include <memory>
#include <string>

#include "ui/Geometry.h"

namespace ui {

// Decoded pixels, defined by whoever decodes (the Qt layer). Opaque to this layer.
struct ImageData {
    virtual ~ImageData() = default;
};

class Image {
public:
    Image() = default;  // the null image
    Image(std::string name, Size size, float scale = 1, std::shared_ptr<const ImageData> data = {});

    // Looks the name up in the image library; null when there is no such image.
    static Image named(const std::string& name);

    bool isNull() const { return name_.empty() && !data_; }
    explicit operator bool() const { return !isNull(); }
    const std::string& name() const { return name_; }
    Size size() const { return size_; }
    float scale() const { return scale_; }
    const std::shared_ptr<const ImageData>& data() const { return data_; }

    // Stretching: the caps are drawn unscaled, the middle stretched. Zero caps stretch it all.
    // The old form: the right cap is width - left - 1, the bottom cap height - top - 1.
    Image stretchable(int leftCapWidth, int topCapHeight) const;
    Image resizable(EdgeInsets capInsets) const;
    bool isStretchable() const { return stretchable_; }
    EdgeInsets capInsets() const { return caps_; }
    int leftCapWidth() const { return leftCap_; }
    int topCapHeight() const { return topCap_; }

    bool operator==(const Image& o) const;

private:
    std::string name_;
    Size size_;
    float scale_ = 1;
    std::shared_ptr<const ImageData> data_;
    bool stretchable_ = false;
    EdgeInsets caps_;
    int leftCap_ = 0, topCap_ = 0;
};

}  // namespace ui
