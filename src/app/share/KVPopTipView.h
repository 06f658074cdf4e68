#pragma once
// A short hint in a rounded bubble pointing at a control; a tap on it dismisses it and tells
// the delegate.
#include <memory>
#include <string>

#include "ui/Label.h"
#include "ui/View.h"

// In a namespace of its own: the sensor settings carry another pop tip of the same name.
namespace sharing {

class KVPopTipView;

class KVPopTipViewDelegate {
public:
    virtual ~KVPopTipViewDelegate() = default;
    virtual void popTipViewWasDismissedByUser(KVPopTipView& tip) = 0;
};

class KVPopTipView : public ui::View {
public:
    static constexpr float kPadding = 8;     // points around the text
    static constexpr float kPointerHeight = 8;

    KVPopTipView(const std::string& message, float maxWidth);
    std::string className() const override { return "KVPopTipView"; }

    void setDelegate(std::weak_ptr<KVPopTipViewDelegate> d) { delegate_ = std::move(d); }
    const std::string& message() const { return message_; }
    void setTextColor(const ui::Color& c) { label_->setTextColor(c); }
    void setBubbleColor(const ui::Color& c) { bubble_ = c; setNeedsDisplay(); }

    // Placed in `host` with its pointer's tip at `target` (host coordinates), below it.
    void presentPointingAtPoint(ui::View& host, ui::Point target, bool animated);
    void dismissAnimated(bool animated);
    // What a tap on the bubble does.
    void tapped();

    void touchesEnded(const ui::Touches& touches) override;
    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    std::string message_;
    std::shared_ptr<ui::Label> label_;
    ui::Color bubble_ = ui::Color::white(0.85f);
    float pointerX_ = 0;
    std::weak_ptr<KVPopTipViewDelegate> delegate_;
};

}  // namespace sharing
