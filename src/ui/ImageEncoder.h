#pragma once
// Scaling and JPEG encoding of a picture (the phone's image scaling and JPEG representation),
// done by whoever can decode pictures (the Qt layer installs it). It works on a picture file's
// bytes, read by its caller, never on the file itself. Callable from any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/Geometry.h"

namespace ui {

struct EncodedJpeg {
    std::string bytes;
    int width = 0;   // pixels
    int height = 0;  // pixels
};

class ImageEncoder {
public:
    // The size in pixels to encode for a picture of w x h pixels.
    using TargetSize = std::function<Size(int w, int h)>;

    virtual ~ImageEncoder() = default;
    // The picture in `bytes` (upright, as its orientation tag says), scaled to targetSize with
    // high interpolation quality and encoded as JPEG of quality 0-100. Null with *error set when
    // the bytes are no picture that can be decoded.
    virtual std::optional<EncodedJpeg> jpegFromBytes(const std::string& bytes, const TargetSize& targetSize,
                                                     int quality, std::string* error) = 0;

    static void install(std::shared_ptr<ImageEncoder> encoder);
    static std::shared_ptr<ImageEncoder> installed();  // null: none installed
};

}  // namespace ui
