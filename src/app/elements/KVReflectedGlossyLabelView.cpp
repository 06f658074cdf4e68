#include "app/elements/KVReflectedGlossyLabelView.h"

#include "app/elements/KVGlossyLabel.h"
#include "ui/GraphicsContext.h"

KVReflectedGlossyLabelView::KVReflectedGlossyLabelView(const ui::Rect& frame, bool isGlossy) : ui::View(frame) {
    label_ = isGlossy ? std::make_shared<KVGlossyLabel>(bounds()) : std::make_shared<ui::Label>(bounds());
    label_->setTextAlignment(ui::TextAlignment::Center);
    label_->setBackgroundColor(ui::Color::clear());
    label_->setFont(ui::Font::bold(45));
    addSubview(label_);
    setReflectionAlpha(0.5f);
    setReflectionScale(0.5f);
    setReflectionGap(0);
    setDynamicReflection(true);
}

void KVReflectedGlossyLabelView::setFrame(const ui::Rect& frame) {
    ui::View::setFrame(frame);
    if (label_) label_->setFrame(bounds());
}

ui::Rect KVReflectedGlossyLabelView::reflectionRect() const {
    const ui::Rect b = bounds();
    return {b.x(), b.maxY() + reflectionGap_, b.width(), b.height() * reflectionScale_};
}

void KVReflectedGlossyLabelView::draw(ui::GraphicsContext& ctx, const ui::Rect&) {
    if (!label_ || reflectionScale_ <= 0) return;
    const ui::Rect r = reflectionRect();
    // The label upside down, squeezed to the reflection's height, at the reflection's alpha.
    ctx.save();
    ctx.clipToRect(r);
    ctx.translate(0, r.maxY());
    ctx.scale(1, -reflectionScale_);
    ctx.translate(0, -bounds().y());
    ctx.setAlpha(reflectionAlpha_);
    label_->render(ctx);
    ctx.restore();
}
