#pragma once
// JPEG encoding of pictures through Qt's image readers and writers.
#include "ui/ImageEncoder.h"

namespace ui::qt {

class QtImageEncoder : public ImageEncoder {
public:
    std::optional<EncodedJpeg> jpegFromBytes(const std::string& bytes, const TargetSize& targetSize, int quality,
                                             std::string* error) override;
};

}  // namespace ui::qt
