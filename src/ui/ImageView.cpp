/*
 * Chooses which picture an image view shows and where it goes in the bounds. Both draw and
 * imageRect ask displayedImage, so a running animation outranks the highlighted image, which
 * outranks the plain one. A main loop timer advances the frames and asks for a redraw at each
 * step.
 */
#include "ui/ImageView.h"

#include <algorithm>

#include "platform/MainLoop.h"
#include "ui/GraphicsContext.h"

namespace ui {

ImageView::ImageView() : ImageView(Rect{}) {}

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(const Image& image) : ImageView(Rect{0, 0, image.size().width, image.size().height}) {
    image_ = image;
}

// The timer callback holds a raw this, so the timer has to be cancelled before the view is gone.
ImageView::~ImageView() { stopAnimating(); }

void ImageView::setImage(const Image& i) {
    if (i == image_) return;
    image_ = i;
    setNeedsDisplay();
}

const Image& ImageView::displayedImage() const {
    // The modulo keeps the index in range when a shorter frame list is set during a run.
    if (timer_ && !frames_.empty()) return frames_[frame_ % frames_.size()];
    if (highlighted_ && !highlightedImage_.isNull()) return highlightedImage_;
    return image_;
}

Rect contentRect(ContentMode mode, Size s, const Rect& b) {
    float w = s.width, h = s.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // An image without area would divide by zero below, so it gets the whole bounds.
        if (w <= 0 || h <= 0) return b;
        // A 100x50 image in 200x200 bounds fits with k = 2 (200x100 at y 50) and fills with k = 4
        // (400x200 at x -100).
        float k = mode == ContentMode::ScaleAspectFit ? std::min(b.width() / w, b.height() / h)
                                                      : std::max(b.width() / w, b.height() / h);
        w *= k;
        h *= k;
        return {b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h};
    }
    default: break;
    }
    // The unscaled modes start centred, and the switch then moves only the axes the mode names.
    float x = b.x() + (b.width() - w) / 2, y = b.y() + (b.height() - h) / 2;
    switch (mode) {
    case ContentMode::Top: y = b.y(); break;
    case ContentMode::Bottom: y = b.maxY() - h; break;
    case ContentMode::Left: x = b.x(); break;
    case ContentMode::Right: x = b.maxX() - w; break;
    case ContentMode::TopLeft: x = b.x(), y = b.y(); break;
    case ContentMode::TopRight: x = b.maxX() - w, y = b.y(); break;
    case ContentMode::BottomLeft: x = b.x(), y = b.maxY() - h; break;
    case ContentMode::BottomRight: x = b.maxX() - w, y = b.maxY() - h; break;
    default: break;
    }
    return {x, y, w, h};
}

Rect ImageView::imageRect() const { return contentRect(contentMode(), displayedImage().size(), bounds()); }

void ImageView::startAnimating() {
    if (frames_.empty() || timer_) return;
    // Without a positive duration the frames run at 30 a second, so 15 frames take half a second.
    double total = frameDuration_ > 0 ? frameDuration_ : frames_.size() / 30.0;
    double step = total / double(frames_.size());
    frame_ = 0;
    shown_ = 0;
    timer_ = platform::MainLoop::main().callEvery(step, [this] {
        ++shown_;
        frame_ = shown_ % frames_.size();
        // Counts steps, not loops: 3 frames repeated twice stop at the sixth step.
        if (repeat_ > 0 && shown_ >= frames_.size() * std::size_t(repeat_)) stopAnimating();
        setNeedsDisplay();
    });
    setNeedsDisplay();
}

void ImageView::stopAnimating() {
    if (!timer_) return;
    platform::MainLoop::main().cancel(timer_);
    timer_ = 0;
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const { return image_.size(); }

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
    const Image& im = displayedImage();
    if (im.isNull()) return;
    ctx.drawImage(im, imageRect());
}

}  // namespace ui
