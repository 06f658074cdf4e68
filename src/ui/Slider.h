#pragma once
// A horizontal slider between a minimum and a maximum, with optional images at its ends, a
// thumb image and track images per state. Dragging the thumb (or touching the track) moves
// the value; ValueChanged goes out while dragging when continuous, else when released.
#include <map>
#include <optional>

#include "ui/Control.h"
#include "ui/Image.h"

namespace ui {

class Slider : public Control {
public:
    Slider();
    explicit Slider(const Rect& frame);
    std::string className() const override { return "Slider"; }

    float value() const { return value_; }
    void setValue(float v, bool animated = false);  // clamped to the range
    float minimumValue() const { return min_; }
    void setMinimumValue(float v);
    float maximumValue() const { return max_; }
    void setMaximumValue(float v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }
    const Image& minimumValueImage() const { return minImage_; }
    void setMinimumValueImage(const Image& i) { minImage_ = i; setNeedsDisplay(); }
    const Image& maximumValueImage() const { return maxImage_; }
    void setMaximumValueImage(const Image& i) { maxImage_ = i; setNeedsDisplay(); }
    void setThumbImage(const Image& i, unsigned state = StateNormal) { thumb_[state] = i; setNeedsDisplay(); }
    Image thumbImageForState(unsigned state) const;
    void setMinimumTrackImage(const Image& i, unsigned state = StateNormal) { minTrack_[state] = i; setNeedsDisplay(); }
    void setMaximumTrackImage(const Image& i, unsigned state = StateNormal) { maxTrack_[state] = i; setNeedsDisplay(); }
    std::optional<Color> minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(std::optional<Color> c) { minTint_ = c; setNeedsDisplay(); }
    std::optional<Color> maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(std::optional<Color> c) { maxTint_ = c; setNeedsDisplay(); }

    // The track between the end images, and the thumb's rectangle for the current value.
    Rect trackRect() const;
    Rect thumbRect() const;
    float valueForX(float x) const;

    void draw(GraphicsContext& ctx, const Rect& rect) override;

protected:
    bool beginTrackingWithTouch(const Touch& touch) override;
    bool continueTrackingWithTouch(const Touch& touch) override;
    void endTrackingWithTouch(const Touch& touch) override;

private:
    Size thumbSize() const;
    float value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    float startValue_ = 0;
    Image minImage_, maxImage_;
    std::map<unsigned, Image> thumb_, minTrack_, maxTrack_;
    std::optional<Color> minTint_, maxTint_;
};

}  // namespace ui
