#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "ui/Animation.h"

namespace ui {

namespace {
// A list that scrolls on its own still takes a finger, which may stop it or tap a row.
AnimationOptions scrolling() {
    AnimationOptions o;
    o.allowUserInteraction = true;
    return o;
}
}  // namespace

ScrollView::ScrollView() : ScrollView(Rect{}) {}

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& g) {
        onPan(static_cast<PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan_);
}

void ScrollView::setContentSize(Size s) {
    contentSize_ = s;
    setNeedsLayout();
}

Point ScrollView::minimumContentOffset() const { return {-inset_.left, -inset_.top}; }

Point ScrollView::maximumContentOffset() const {
    Point lo = minimumContentOffset();
    return {std::max(lo.x, contentSize_.width + inset_.right - bounds().width()),
            std::max(lo.y, contentSize_.height + inset_.bottom - bounds().height())};
}

Point ScrollView::clampOffset(Point p) const {
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::setBounds(const Rect& b) {
    Point old = bounds().origin;
    View::setBounds(b);
    if (!(old == b.origin)) {
        setNeedsLayout();
        if (auto d = scrollDelegate_.lock()) d->scrollViewDidScroll(*this);
        didScroll();
    }
}

bool ScrollView::wheelTurned(Point, float notches) {
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    if (!scrollEnabled_ || paging_ || hi.y <= lo.y) return false;
    const Point from = contentOffset();
    // Turned away from the rider, the wheel brings the content above, as a drag down does.
    setContentOffset(clampOffset({from.x, from.y - notches * kWheelNotchPoints}));
    return true;
}

void ScrollView::setContentOffset(Point p, bool animated) {
    Rect b = bounds();
    if (b.origin == p) return;
    b.origin = p;
    if (!animated) {
        Animation::performWithoutAnimation([&] { setBounds(b); });
        return;
    }
    std::weak_ptr<View> self = weak_from_this();
    Animation::animate(kScrollAnimationDuration, 0, scrolling(), [&] { setBounds(b); }, [self](bool) {
        auto v = self.lock();
        auto* sv = static_cast<ScrollView*>(v.get());
        if (!sv) return;
        if (auto d = sv->scrollDelegate_.lock()) d->scrollViewDidEndScrollingAnimation(*sv);
    });
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Rect b = bounds();
    Point p = b.origin;
    if (r.maxX() > b.maxX()) p.x = r.maxX() - b.width();
    if (r.x() < p.x) p.x = r.x();
    if (r.maxY() > b.maxY()) p.y = r.maxY() - b.height();
    if (r.y() < p.y) p.y = r.y();
    setContentOffset(clampOffset(p), animated);
}

void ScrollView::setScrollEnabled(bool on) {
    scrollEnabled_ = on;
    pan_->setEnabled(on);
}

void ScrollView::onPan(PanGestureRecognizer& g) {
    if (!scrollEnabled_) return;
    Point t = g.translationInView(superview() ? superview() : this);
    switch (g.state()) {
    case GestureState::Began:
        dragging_ = true;
        dragStart_ = contentOffset();
        dragStartPoint_ = g.locationInView(this) - t;
        if (auto d = scrollDelegate_.lock()) d->scrollViewWillBeginDragging(*this);
        [[fallthrough]];
    case GestureState::Changed: {
        Point p{dragStart_.x - t.x, dragStart_.y - t.y};
        if (contentSize_.width <= bounds().width()) p.x = dragStart_.x;  // nothing to scroll sideways
        Point to = clampOffset(p);
        // A bouncing list follows a pull past its top at half the finger's way (a pull to
        // refresh reads it there); the release springs back.
        if (bounces_ && bounceV_ && p.y < to.y) to.y -= (to.y - p.y) / 2;
        Animation::performWithoutAnimation([&] { setContentOffset(to); });
        break;
    }
    case GestureState::Ended:
    case GestureState::Cancelled: {
        dragging_ = false;
        dragEnded(dragStartPoint_, t);
        if (paging_ && bounds().width() > 0 && bounds().height() > 0) {
            Point o = contentOffset();
            Point page{std::round(o.x / bounds().width()) * bounds().width(),
                       std::round(o.y / bounds().height()) * bounds().height()};
            if (auto d = scrollDelegate_.lock()) d->scrollViewDidEndDraggingWillDecelerate(*this, true);
            std::weak_ptr<View> self = weak_from_this();
            Rect b = bounds();
            b.origin = clampOffset(page);
            Animation::animate(kScrollAnimationDuration, 0, scrolling(), [&] { setBounds(b); }, [self](bool) {
                auto v = self.lock();
                auto* sv = static_cast<ScrollView*>(v.get());
                if (!sv) return;
                if (auto d = sv->scrollDelegate_.lock()) d->scrollViewDidEndDecelerating(*sv);
            });
        } else {
            if (auto d = scrollDelegate_.lock()) d->scrollViewDidEndDraggingWillDecelerate(*this, false);
            // Back inside the content (and the insets the delegate may just have changed).
            if (const Point inside = clampOffset(contentOffset()); !(inside == contentOffset())) setContentOffset(inside, true);
        }
        break;
    }
    default: break;
    }
}

}  // namespace ui
