/*
 * Builds image values and their stretchable variants; each variant is a changed copy that shares
 * the pixel data, so the source image stays as it was.
 */
#include "ui/Image.h"

#include <cmath>

#include "ui/ImageLibrary.h"

namespace ui {

Image::Image(std::string name, Size size, float scale, std::shared_ptr<const ImageData> data)
    : name_(std::move(name)), size_(size), scale_(scale > 0 ? scale : 1), data_(std::move(data)) {}

Image Image::named(const std::string& name) { return ImageLibrary::shared().image(name); }

Image Image::stretchable(int leftCapWidth, int topCapHeight) const {
    Image im = *this;
    im.stretchable_ = true;
    im.leftCap_ = leftCapWidth;
    im.topCap_ = topCapHeight;
    // Leaves one point to stretch: width 21 with left cap 10 gives right cap 10. A zero left cap
    // gives a zero right cap, and oversized caps stop at 0.
    float right = leftCapWidth > 0 ? std::fmax(0.0f, size_.width - leftCapWidth - 1) : 0;
    float bottom = topCapHeight > 0 ? std::fmax(0.0f, size_.height - topCapHeight - 1) : 0;
    im.caps_ = {float(topCapHeight), float(leftCapWidth), bottom, right};
    return im;
}

Image Image::resizable(EdgeInsets capInsets) const {
    Image im = *this;
    im.stretchable_ = true;
    im.caps_ = capInsets;
    im.leftCap_ = int(capInsets.left);
    im.topCap_ = int(capInsets.top);
    return im;
}

bool Image::operator==(const Image& o) const {
    // Pixel data is compared by pointer, so separately decoded copies of one picture differ.
    return name_ == o.name_ && size_ == o.size_ && scale_ == o.scale_ && data_ == o.data_ &&
           stretchable_ == o.stretchable_ && caps_ == o.caps_;
}

}  // namespace ui
