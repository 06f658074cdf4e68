/*
 * Converts between values and x positions, in one direction to lay out the thumbs and in the other
 * to read a drag. A touch picks at most one thumb, each move clamps that thumb, stores its value
 * and sends ValueChanged, and the end of the touch releases it. The selected values are the
 * lasting state: a layout pass places both thumbs from them again.
 */
#include "app/elements/KVURangeSlider.h"

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<ui::ImageView> centredImage(const char* name, ui::Point centre) {
    auto v = std::make_shared<ui::ImageView>(ui::Image::named(name));
    v->setCenter(centre);
    return v;
}

std::shared_ptr<ui::ImageView> thumb(float height) {
    // This frame is also the area tested for a touch, so it is made wider than it is high.
    auto v = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 1.5f * height, height));
    v->setImage(ui::Image::named("kvu_RangeSlider_Handle.png"));
    v->setHighlightedImage(ui::Image::named("kvu_RangeSlider_Handle_Hover.png"));
    v->setContentMode(ui::ContentMode::Center);
    return v;
}

}  // namespace

KVURangeSlider::KVURangeSlider(const ui::Rect& frame) : ui::Control(frame) {
    // Centred in the slider's own bounds (its centre in its own coordinates, whatever its origin).
    const ui::Point mid = bounds().center();
    trackBackground_ = centredImage("kvu_RangeSlider_Background.png", mid);
    track_ = centredImage("kvu_RangeSlider_Highlight.png", mid);
    minThumb_ = thumb(frame.height());
    maxThumb_ = thumb(frame.height());
    addSubview(trackBackground_);
    addSubview(track_);
    addSubview(minThumb_);
    addSubview(maxThumb_);
}

// With a width of 260, padding 30 and a range of 0 to 100, value 25 lands at 30 + 0.25 * 200 = 80.
float KVURangeSlider::xForValue(float value) const {
    const float span = maximumValue_ - minimumValue_;
    if (span == 0) return padding_;
    return padding_ + (value - minimumValue_) / span * (frame().width() - 2 * padding_);
}

// The inverse of xForValue: in the same example x = 80 gives 25. Nothing is clamped here, so an x
// inside the padding gives a value outside the range; dragging clamps x beforehand.
float KVURangeSlider::valueForX(float x) const {
    const float width = frame().width() - 2 * padding_;
    if (width == 0 || maximumValue_ == minimumValue_) return minimumValue_;
    return minimumValue_ + (maximumValue_ - minimumValue_) * (x - padding_) / width;
}

void KVURangeSlider::layoutSubviews() {
    minThumb_->setCenter({xForValue(selectedMinimumValue_), thumbY()});
    maxThumb_->setCenter({xForValue(selectedMaximumValue_), thumbY()});
    updateTrackHighlight();
}

// Stretches the highlight from one thumb centre to the other, so it has to run after the thumbs
// have moved.
void KVURangeSlider::updateTrackHighlight() {
    const ui::Rect f = track_->frame();
    const float left = minThumb_->center().x;
    track_->setFrame({left, f.y(), maxThumb_->center().x - left, f.height()});
}

bool KVURangeSlider::beginTrackingWithTouch(const ui::Touch& touch) {
    const ui::Point t = touch.locationIn(this);
    float minDistance = 0, maxDistance = 0;
    if (minThumb_->frame().contains(t)) {
        minThumbOn_ = true;
        // Keeping the finger's offset from the centre stops the thumb from jumping under the
        // finger at the first move.
        minDistance = distanceFromCenter_ = t.x - minThumb_->center().x;
    }
    if (maxThumb_->frame().contains(t)) {
        maxThumbOn_ = true;
        maxDistance = distanceFromCenter_ = t.x - maxThumb_->center().x;
    }
    // When the thumbs overlap, one has to be dropped. The shared offset holds the upper thumb's
    // distance by now, so the winner's is written back.
    if (minThumbOn_ && maxThumbOn_) {
        // The closer centre by whole points wins; a tie goes to the upper thumb.
        if (std::fabs(std::trunc(minDistance)) < std::fabs(std::trunc(maxDistance))) {
            maxThumbOn_ = false;
            distanceFromCenter_ = minDistance;
        } else {
            minThumbOn_ = false;
            distanceFromCenter_ = maxDistance;
        }
    }
    // Tracking goes on even if the touch missed both thumbs; the moves that follow then change
    // nothing.
    return true;
}

bool KVURangeSlider::continueTrackingWithTouch(const ui::Touch& touch) {
    const ui::Point t = touch.locationIn(this);
    if (!minThumbOn_ && !maxThumbOn_) return true;
    const float d = t.x - distanceFromCenter_;
    if (minThumbOn_) {
        // With the upper value at 60 and a minimum range of 10, the lower thumb stops at the x of
        // 50. The limit at minimumValue_ comes second, so it wins if both cannot be met.
        float x = std::min(d, xForValue(selectedMaximumValue_ - minimumRange_));
        x = std::max(x, xForValue(minimumValue_));
        minThumb_->setCenter({x, minThumb_->center().y});
        selectedMinimumValue_ = valueForX(x);
    }
    if (maxThumbOn_) {
        float x = std::max(d, xForValue(selectedMinimumValue_ + minimumRange_));
        x = std::min(x, xForValue(maximumValue_));
        maxThumb_->setCenter({x, maxThumb_->center().y});
        selectedMaximumValue_ = valueForX(x);
    }
    updateTrackHighlight();
    setNeedsLayout();
    sendActionsForControlEvents(ui::ValueChanged);
    return true;
}

void KVURangeSlider::endTrackingWithTouch(const ui::Touch&) {
    minThumbOn_ = false;
    maxThumbOn_ = false;
}

void KVURangeSlider::cancelTracking() { endTrackingWithTouch({}); }
