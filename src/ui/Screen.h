#pragma once
// The phone's screen: 320 x 480 points at scale 2, or 320 x 568 as the taller phone.
#include "ui/Geometry.h"

namespace ui {

class Screen {
public:
    static Screen& main();
    Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    float scale() const { return scale_; }
    bool isTall() const { return size_.height >= 568; }
    void setTall(bool tall) { size_ = {320, tall ? 568.0f : 480.0f}; }
    void setScale(float s) { scale_ = s; }
    static constexpr float kStatusBarHeight = 20;
    // The screen less the status bar when it is shown.
    Rect applicationFrame() const;
    bool statusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool h) { statusBarHidden_ = h; }

private:
    Size size_{320, 480};
    float scale_ = 2;
    bool statusBarHidden_ = false;
};

}  // namespace ui
