#pragma once
// A small tip that points at a control: a rounded box of text with a pointer toward the
// control, popped or slid in, dismissed by a tap on it (then the owner hears about it) or by
// its owner. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "ui/Color.h"
#include "ui/Label.h"
#include "ui/View.h"

class KVPopTipView : public ui::View {
public:
    enum class Presentation { Pop, Slide };
    static constexpr float kMaxWidth = 240;
    static constexpr float kPadding = 8;
    static constexpr float kPointerHeight = 8;
    static constexpr double kPresentSeconds = 0.25;

    explicit KVPopTipView(std::string message);
    std::string className() const override { return "KVPopTipView"; }

    const std::string& message() const { return message_; }
    void setMessage(std::string message);
    void setTipColor(ui::Color c) { tipColor_ = c; setNeedsDisplay(); }
    void setTextColor(ui::Color c);
    void setPresentation(Presentation p) { presentation_ = p; }
    // Called after a tap dismissed the tip (not after dismissAnimated).
    void setOnDismissedByUser(std::function<void(KVPopTipView&)> fn) { onDismissedByUser_ = std::move(fn); }

    // Shows the tip in `container`, below `target` when there is room, else above it.
    void presentPointingAtView(const ui::View& target, ui::View& container, bool animated);
    void dismissAnimated(bool animated);
    // The user's tap: dismisses and tells the owner.
    void dismissByUser();
    bool isPresented() const { return superview() != nullptr; }
    const ui::View* targetView() const { return target_; }
    bool pointsDown() const { return pointsDown_; }

    void draw(ui::GraphicsContext& ctx, const ui::Rect& rect) override;

private:
    std::string message_;
    std::shared_ptr<ui::Label> label_;
    ui::Color tipColor_{0, 0, 0, 0.8f};
    Presentation presentation_ = Presentation::Pop;
    std::function<void(KVPopTipView&)> onDismissedByUser_;
    const ui::View* target_ = nullptr;
    float pointerX_ = 0;
    bool pointsDown_ = false;
};
