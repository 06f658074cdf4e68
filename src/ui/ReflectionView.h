#pragma once
// A view that draws a faded mirror image of its content (its subviews) below itself: the image
// starts `reflectionGap` below the bottom edge, is `reflectionScale` as tall, and fades from
// `reflectionAlpha` to nothing.
#include "ui/View.h"

namespace ui {

class ReflectionView : public View {
public:
    using View::View;
    std::string className() const override { return "ReflectionView"; }
    float reflectionAlpha() const { return alpha_; }
    void setReflectionAlpha(float a) { alpha_ = a; setNeedsDisplay(); }
    float reflectionScale() const { return scale_; }
    void setReflectionScale(float s) { scale_ = s; setNeedsDisplay(); }
    float reflectionGap() const { return gap_; }
    void setReflectionGap(float g) { gap_ = g; setNeedsDisplay(); }
    // Following changes of the content is what this layer always does; kept as a setting.
    bool dynamic() const { return dynamic_; }
    void setDynamic(bool on) { dynamic_ = on; }
    // Where the reflection lies in the view's coordinates.
    Rect reflectionRect() const;

protected:
    void renderAfterSubviews(GraphicsContext& ctx, const Rect& bounds) override;

private:
    float alpha_ = 0.5f, scale_ = 0.5f, gap_ = 4;
    bool dynamic_ = false;
};

}  // namespace ui
