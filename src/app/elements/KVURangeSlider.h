#pragma once
// A horizontal control with two thumbs selecting a sub-range [selectedMinimumValue,
// selectedMaximumValue] of [minimumValue, maximumValue], at least minimumRange apart while
// dragged. Values are plain properties: setting one moves its thumb at the next layout pass.
#include <memory>

#include "ui/Control.h"
#include "ui/ImageView.h"

class KVURangeSlider : public ui::Control {
public:
    explicit KVURangeSlider(const ui::Rect& frame);
    std::string className() const override { return "KVURangeSlider"; }

    float minimumValue() const { return minimumValue_; }
    void setMinimumValue(float v) { minimumValue_ = v; }
    float maximumValue() const { return maximumValue_; }
    void setMaximumValue(float v) { maximumValue_ = v; }
    float minimumRange() const { return minimumRange_; }
    void setMinimumRange(float v) { minimumRange_ = v; }
    float selectedMinimumValue() const { return selectedMinimumValue_; }
    void setSelectedMinimumValue(float v) { selectedMinimumValue_ = v; }
    float selectedMaximumValue() const { return selectedMaximumValue_; }
    void setSelectedMaximumValue(float v) { selectedMaximumValue_ = v; }
    float distanceFromCenter() const { return distanceFromCenter_; }

    // The value scale, inset by 30 points at each end. A range without width maps everything
    // to its left end and every x to minimumValue.
    float xForValue(float value) const;
    float valueForX(float x) const;

    bool minThumbOn() const { return minThumbOn_; }
    bool maxThumbOn() const { return maxThumbOn_; }
    const std::shared_ptr<ui::ImageView>& minThumb() const { return minThumb_; }
    const std::shared_ptr<ui::ImageView>& maxThumb() const { return maxThumb_; }
    const std::shared_ptr<ui::ImageView>& track() const { return track_; }
    const std::shared_ptr<ui::ImageView>& trackBackground() const { return trackBackground_; }

    void layoutSubviews() override;

protected:
    bool beginTrackingWithTouch(const ui::Touch& touch) override;
    bool continueTrackingWithTouch(const ui::Touch& touch) override;
    void endTrackingWithTouch(const ui::Touch& touch) override;
    void cancelTracking() override;

private:
    void updateTrackHighlight();
    float thumbY() const { return bounds().midY(); }

    float minimumValue_ = 0, maximumValue_ = 0, minimumRange_ = 0;
    float selectedMinimumValue_ = 0, selectedMaximumValue_ = 0;
    float distanceFromCenter_ = 0;
    float padding_ = 30;
    bool maxThumbOn_ = false, minThumbOn_ = false;
    std::shared_ptr<ui::ImageView> minThumb_, maxThumb_, track_, trackBackground_;
};
