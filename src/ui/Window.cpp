#include "ui/Window.h"

#include <algorithm>
#include <cmath>

#include "platform/MainLoop.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

namespace ui {

namespace {
Window* gKeyWindow = nullptr;
constexpr double kMultiTapInterval = 0.35;
constexpr float kMultiTapDistance = 20;
}  // namespace

struct Window::TouchState {
    std::weak_ptr<View> target;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures;
    bool cancelled = false;  // the view got touchesCancelled; later phases skip it
    bool targetIsWindow = false;
    bool active = false;
    Touch touch;
    double lastTapTime = -1;
    Point lastTapPoint;
    int tapCount = 0;
};

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : View(frame), touch_(std::make_unique<TouchState>()) {
    setBackgroundColor(Color::black());
}

Window::~Window() {
    if (gKeyWindow == this) gKeyWindow = nullptr;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == root_) return;
    auto old = root_;
    if (old) {
        if (visible_) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (visible_) old->endAppearanceTransition();
    }
    root_ = std::move(controller);
    ViewController::hierarchyChanged();
    if (!root_) return;
    View::Ptr v = root_->view();
    v->setFrame(Screen::main().statusBarHidden() ? bounds() : Screen::main().applicationFrame());
    if (visible_) root_->beginAppearanceTransition(true, false);
    insertSubview(v, 0);
    if (visible_) root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    if (visible_) return;
    visible_ = true;
    if (root_) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

void Window::makeKeyWindow() { gKeyWindow = this; }
bool Window::isKeyWindow() const { return gKeyWindow == this; }
Window* Window::keyWindow() { return gKeyWindow; }

namespace {
// The controller presented by vc or by one of the children it shows, searched depth first.
ViewController* presentedWithin(ViewController* vc) {
    if (ViewController* p = vc->presentedViewController()) return p;
    for (ViewController* c : vc->appearanceChildrenForWindow())
        if (ViewController* p = presentedWithin(c)) return p;
    return nullptr;
}
}  // namespace

ViewController* Window::topMostViewController() const {
    // Asked after every change on screen; the walk is needed only after the controllers changed.
    const std::uint64_t version = ViewController::hierarchyVersion();
    if (topKnown_ && topVersion_ == version) return top_;
    ViewController* vc = root_.get();
    while (vc)
        if (ViewController* p = presentedWithin(vc)) vc = p;
        else break;
    top_ = vc;
    topVersion_ = version;
    topKnown_ = true;
    return vc;
}

void Window::addOverlay(const std::shared_ptr<View>& view) {
    if (!view) return;
    overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), view), overlays_.end());
    overlays_.push_back(view);
    addSubview(view);
}

void Window::removeOverlay(const View* view) {
    auto it = std::find_if(overlays_.begin(), overlays_.end(), [&](const auto& p) { return p.get() == view; });
    if (it == overlays_.end()) return;
    auto keep = *it;
    overlays_.erase(it);
    keep->removeFromSuperview();
}

void Window::didAddSubview(View* subview) {
    // Overlays stay on top of everything else.
    bool isOverlay = std::any_of(overlays_.begin(), overlays_.end(), [&](const auto& p) { return p.get() == subview; });
    if (isOverlay) return;
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(), [&](const auto& p) { return p->superview() != this; }),
                    overlays_.end());
    for (auto& o : overlays_) bringSubviewToFront(o.get());
}

void Window::insertPresentedView(const std::shared_ptr<View>& view) {
    std::size_t index = subviews().size();
    for (std::size_t i = 0; i < subviews().size(); ++i) {
        const View* s = subviews()[i].get();
        if (std::any_of(overlays_.begin(), overlays_.end(), [&](const auto& p) { return p.get() == s; })) {
            index = i;
            break;
        }
    }
    insertSubview(view, index);
}

void Window::sendTouch(TouchPhase phase, Point p) {
    TouchState& st = *touch_;
    double now = platform::MainLoop::main().now();
    // A screen or sheet began to move under a finger already down: its gesture ends there.
    if (phase != TouchPhase::Began && st.active && Application::shared().isIgnoringInteractionEvents()) {
        Animation::finishDue();  // unless the move's time is up
        if (Application::shared().isIgnoringInteractionEvents()) phase = TouchPhase::Cancelled;
    }
    if (phase == TouchPhase::Began) {
        if (st.active) sendTouch(TouchPhase::Cancelled, st.touch.locationInWindow);
        // A move or animation whose time is up has ended, whether or not its timer ran yet.
        Animation::finishDue();
        if (Application::shared().isIgnoringInteractionEvents()) return;
        layoutIfNeeded();
        View* hit = hitTest(p);
        // What an animation moves takes no touch until it ends, nor passes it to what lies beneath.
        for (View* v = hit; v; v = v->superview())
            if (Animation::holdsTouches(v)) return;
        st = TouchState{{}, {}, false, false, true, {}, st.lastTapTime, st.lastTapPoint, st.tapCount};
        bool again = st.lastTapTime >= 0 && now - st.lastTapTime <= kMultiTapInterval &&
                     std::hypot(p.x - st.lastTapPoint.x, p.y - st.lastTapPoint.y) <= kMultiTapDistance;
        st.tapCount = again ? st.tapCount + 1 : 1;
        st.touch = Touch{TouchPhase::Began, p, p, st.tapCount, now, hit, this};
        if (!hit) {
            st.active = false;
            return;
        }
        st.target = hit->weak_from_this();
        st.targetIsWindow = hit == this;  // a window need not be owned by a shared_ptr
        // A control handles its own taps: tap and press recognizers above it do not see them,
        // while a drag above it (a scroll view's) still may take the touch.
        bool inControl = dynamic_cast<Control*>(hit) != nullptr;
        for (View* v = hit; v; v = v->superview()) {
            for (auto& g : v->gestureRecognizers()) {
                if (!g->isEnabled()) continue;
                if (inControl && v != hit && !dynamic_cast<PanGestureRecognizer*>(g.get())) continue;
                st.gestures.push_back(g);
            }
        }
    } else {
        if (!st.active) return;
        st.touch.previousLocationInWindow = st.touch.locationInWindow;
        st.touch.locationInWindow = p;
        st.touch.phase = phase;
        st.touch.timestamp = now;
    }
    Touches touches{st.touch};
    std::shared_ptr<View> owner = st.target.lock();
    View* target = owner ? owner.get() : (st.targetIsWindow ? this : nullptr);
    for (auto& g : st.gestures) {
        switch (phase) {
        case TouchPhase::Began: g->touchesBegan(touches); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: g->touchesMoved(touches); break;
        case TouchPhase::Ended: g->touchesEnded(touches); break;
        case TouchPhase::Cancelled: g->touchesCancelled(touches); break;
        }
    }
    bool recognized = std::any_of(st.gestures.begin(), st.gestures.end(), [](const auto& g) {
        auto s = g->state();
        return g->cancelsTouchesInView() && (s == GestureState::Began || s == GestureState::Changed ||
                                             s == GestureState::Ended);
    });
    if (target && !st.cancelled) {
        if (recognized && phase != TouchPhase::Began) {
            st.cancelled = true;
            target->touchesCancelled(touches);
        } else {
            switch (phase) {
            case TouchPhase::Began: target->touchesBegan(touches); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: target->touchesMoved(touches); break;
            case TouchPhase::Ended: target->touchesEnded(touches); break;
            case TouchPhase::Cancelled: target->touchesCancelled(touches); break;
            }
        }
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (auto& g : st.gestures) g->reset();
        st.gestures.clear();
        st.active = false;
        if (phase == TouchPhase::Ended) {
            st.lastTapTime = now;
            st.lastTapPoint = p;
        }
    }
}

void Window::tap(Point p) {
    sendTouch(TouchPhase::Began, p);
    sendTouch(TouchPhase::Ended, p);
}

bool Window::sendWheel(Point p, float notches) {
    if (touch_->active) return false;
    Animation::finishDue();
    if (Application::shared().isIgnoringInteractionEvents()) return false;
    layoutIfNeeded();
    View* hit = hitTest(p);
    for (View* v = hit; v; v = v->superview())
        if (Animation::holdsTouches(v)) return false;
    for (View* v = hit; v; v = v->superview())
        if (v->wheelTurned(p, notches)) return true;
    return false;
}

bool Window::sendKey(Key key, const std::string& text) {
    Responder* r = Responder::firstResponder();
    if (!r) return false;
    switch (key) {
    case Key::Character:
        r->insertText(text);
        return true;
    case Key::Backspace:
        r->deleteBackward();
        return true;
    default:
        return r->keyPressed(key);
    }
}

}  // namespace ui
