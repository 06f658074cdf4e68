#pragma once
// JPEG encoding of picture files through Qt's image readers and writers.
#include "ui/ImageEncoder.h"

namespace ui::qt {

class QtImageEncoder : public ImageEncoder {
public:
    std::optional<EncodedJpeg> jpegFromFile(const std::string& path, const TargetSize& targetSize, int quality,
                                            std::string* error) override;
};

}  // namespace ui::qt
