#pragma once
// A view whose bounds origin (the content offset) moves over a larger content size. A drag
// scrolls it (clamped to the content, pages snapped when paging is on); code scrolls with
// setContentOffset and scrollRectToVisible. No momentum: a drag ends where the finger stops.
#include <memory>

#include "ui/GestureRecognizer.h"
#include "ui/View.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& sv) { (void)sv; }
    virtual void scrollViewWillBeginDragging(ScrollView& sv) { (void)sv; }
    virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView& sv, bool decelerate) { (void)sv, (void)decelerate; }
    virtual void scrollViewDidEndDecelerating(ScrollView& sv) { (void)sv; }
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& sv) { (void)sv; }
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(EdgeInsets e) { inset_ = e; }
    // The offsets a drag may reach.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    void scrollRectToVisible(const Rect& r, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on);
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return bounceV_; }
    void setAlwaysBounceVertical(bool on) { bounceV_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsH_ = on; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool on) { showsV_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return false; }

    void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { scrollDelegate_ = std::move(d); }
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }
    PanGestureRecognizer& panGestureRecognizer() { return *pan_; }

    void setBounds(const Rect& b) override;
    // A mouse wheel scrolls content taller than the view, a notch a few lines.
    bool wheelTurned(Point locationInWindow, float notches) override;
    static constexpr double kScrollAnimationDuration = 0.3;
    static constexpr float kWheelNotchPoints = 40;

protected:
    // Subclasses hear every change of the offset (after the delegate).
    virtual void didScroll() {}
    // A drag ended: where it began (content coordinates, before scrolling) and how far it went.
    virtual void dragEnded(Point start, Point translation) { (void)start, (void)translation; }
    Point clampOffset(Point p) const;

private:
    void onPan(PanGestureRecognizer& g);
    Size contentSize_;
    EdgeInsets inset_;
    bool scrollEnabled_ = true, paging_ = false, bounces_ = true, bounceV_ = false;
    bool showsH_ = true, showsV_ = true, scrollsToTop_ = true;
    bool dragging_ = false;
    Point dragStart_, dragStartPoint_;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
};

}  // namespace ui
