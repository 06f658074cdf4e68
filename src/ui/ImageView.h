#pragma once
// Shows an image (or its highlighted form) by content mode; can cycle through frames.
#include <vector>

#include "ui/Image.h"
#include "ui/View.h"

namespace ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    // Sized to the image, at the origin.
    explicit ImageView(const Image& image);
    ~ImageView() override;
    std::string className() const override { return "ImageView"; }

    const Image& image() const { return image_; }
    void setImage(const Image& i);
    const Image& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const Image& i) { highlightedImage_ = i; setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; setNeedsDisplay(); }
    // The image drawn now: an animation frame, the highlighted image, or the image.
    const Image& displayedImage() const;
    // Where the image is drawn in the bounds for the content mode.
    Rect imageRect() const;

    // Frame animation on the main loop's clock.
    void setAnimationImages(std::vector<Image> images) { frames_ = std::move(images); }
    const std::vector<Image>& animationImages() const { return frames_; }
    void setAnimationDuration(double s) { frameDuration_ = s; }
    double animationDuration() const { return frameDuration_; }
    void setAnimationRepeatCount(int n) { repeat_ = n; }  // 0: forever
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != 0; }
    std::size_t currentFrame() const { return frame_; }

    Size sizeThatFits(Size size) const override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;

protected:
    std::string describeExtra() const override { return image_.name(); }

private:
    Image image_, highlightedImage_;
    bool highlighted_ = false;
    std::vector<Image> frames_;
    double frameDuration_ = 0;
    int repeat_ = 0;
    std::uint64_t timer_ = 0;
    std::size_t frame_ = 0, shown_ = 0;
};

// Rectangle of `content` placed in `bounds` by `mode`.
Rect contentRect(ContentMode mode, Size content, const Rect& bounds);

}  // namespace ui
