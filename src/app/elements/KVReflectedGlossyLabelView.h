#pragma once
// A large centred label, glossy or plain, with a faded mirror image of itself drawn below.
#include <memory>

#include "ui/Label.h"

class KVReflectedGlossyLabelView : public ui::View {
public:
    KVReflectedGlossyLabelView(const ui::Rect& frame, bool isGlossy);
    explicit KVReflectedGlossyLabelView(const ui::Rect& frame) : KVReflectedGlossyLabelView(frame, true) {}
    std::string className() const override { return "KVReflectedGlossyLabelView"; }

    const std::shared_ptr<ui::Label>& label() const { return label_; }
    void setFrame(const ui::Rect& frame) override;

    // The reflection: its alpha, its height as a share of the view's, the gap above it, and
    // whether it follows changes of the content (it is drawn from the live content each time).
    float reflectionAlpha() const { return reflectionAlpha_; }
    void setReflectionAlpha(float a) { reflectionAlpha_ = a; setNeedsDisplay(); }
    float reflectionScale() const { return reflectionScale_; }
    void setReflectionScale(float s) { reflectionScale_ = s; setNeedsDisplay(); }
    float reflectionGap() const { return reflectionGap_; }
    void setReflectionGap(float g) { reflectionGap_ = g; setNeedsDisplay(); }
    bool dynamicReflection() const { return dynamic_; }
    void setDynamicReflection(bool on) { dynamic_ = on; setNeedsDisplay(); }
    // Where the mirror image lies, in the view's coordinates (below the bounds).
    ui::Rect reflectionRect() const;

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    std::shared_ptr<ui::Label> label_;
    float reflectionAlpha_ = 0.5f, reflectionScale_ = 0.5f, reflectionGap_ = 0;
    bool dynamic_ = true;
};
