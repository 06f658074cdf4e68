#pragma once
// The touch area of the slide-to-pause bar: every touch goes to its delegate and no further.
#include "ui/View.h"

class TouchDelegate {
public:
    virtual ~TouchDelegate() = default;
    virtual void touchesBegan(const ui::Touches& touches) { (void)touches; }
    virtual void touchesMoved(const ui::Touches& touches) { (void)touches; }
    virtual void touchesEnded(const ui::Touches& touches) { (void)touches; }
};

class TransparentTouchView : public ui::View {
public:
    using ui::View::View;
    std::string className() const override { return "TransparentTouchView"; }
    // A plain observer: the owner clears it before it goes.
    TouchDelegate* delegate() const { return delegate_; }
    void setDelegate(TouchDelegate* d) { delegate_ = d; }

    void touchesBegan(const ui::Touches& touches) override {
        if (delegate_) delegate_->touchesBegan(touches);
    }
    void touchesMoved(const ui::Touches& touches) override {
        if (delegate_) delegate_->touchesMoved(touches);
    }
    void touchesEnded(const ui::Touches& touches) override {
        if (delegate_) delegate_->touchesEnded(touches);
    }
    void touchesCancelled(const ui::Touches& touches) override {
        if (delegate_) delegate_->touchesEnded(touches);
    }

private:
    TouchDelegate* delegate_ = nullptr;
};
