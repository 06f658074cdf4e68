#pragma once
// Decoded pixels for ui::Image (PNG, JPEG, GIF through Qt's readers; SVG through Qt SVG).
#include <QImage>
#include <memory>
#include <string>

#include "ui/ImageLibrary.h"

namespace ui::qt {

// Which decoded images a release drops (the functions below).
enum class ImageRelease { All, Undrawn, AfterPicture, Large };

// The pixels of an image: at hand, or read from a resource file when first drawn. Most images
// a screen names are not on screen together, some never are: an image library of full-screen
// backgrounds rasterised at load time held megabytes that were never painted.
class QtImageData : public ImageData {
public:
    explicit QtImageData(QImage pixels) : image_(std::move(pixels)) {}
    // Read from `path` (which must stay) when first asked for; `pixelSize` known from its header.
    QtImageData(std::string path, QSize pixelSize);
    ~QtImageData() override;

    // Any thread. A null QImage when the file cannot be read.
    QImage pixels() const;
    QSize pixelSize() const;

private:
    friend void releaseImages(ImageRelease);
    std::string path_;  // empty: the pixels were given
    QSize pixelSize_;
    mutable QImage image_;
    mutable bool read_ = false;
    mutable unsigned long drawnIn_ = 0;  // the round of releases it was last asked for in
};

class QtImageDecoder : public ImageDecoder {
public:
    Image decode(const std::string& path, const std::string& name, float scale) override;
    Image decodeData(const std::string& bytes, const std::string& name, float scale) override;
    // A resource: its size from the file's header now, its pixels when first drawn.
    Image load(const std::string& path, const std::string& name, float scale) override;
};

// The pixels of an image: its own, or decoded from its file when it came without them.
// A null QImage when there are none.
QImage pixelsOf(const Image& image);

// Drops every pixel buffer read from a resource file; each is read again when next drawn. For a
// program that paints now and then (pictures of screens), not every frame. Large drawings'
// buffers let go of are kept (bounded) for the next ones rasterised, until this call.
void releaseDecodedImages();
// The same for those not drawn since the last call: what the next picture will likely show again
// (the same background, the same tab bar) stays.
void releaseUndrawnImages();
// Both: `all`, or only those not drawn since the last release.
void releaseImages(bool all);

// An uninitialised ARGB32 premultiplied image of `size`. A large one is on the buffer kept from
// one let go of before when that is large enough (and not more than twice), and its buffer is
// kept for the next when this one is let go of (any thread).
QImage pooledImage(QSize size);

// After a picture of a screen: large images (backgrounds) not drawn since the last release are
// dropped, small ones (bars, icons: the next screens likely draw them again) only when not drawn
// in the last few rounds.
void releaseImagesAfterPicture();
// Every large image, and the buffers kept for the next ones (pictures stopped coming for now).
void releaseLargeImages();
// Only the buffer kept for the next large image, and none kept until one is taken again (any
// thread).
void releasePooledBuffer();
void releaseImages(ImageRelease which);

}  // namespace ui::qt
