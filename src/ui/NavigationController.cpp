#include "ui/NavigationController.h"

#include <algorithm>

#include "ui/Application.h"
#include "ui/Screen.h"

namespace ui {

NavigationController::NavigationController(Ptr root) {
    if (root) addChildViewController(root);
}

NavigationController::~NavigationController() = default;

NavigationBar& NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = std::make_shared<NavigationBar>();
        bar_->setBackHandler([this] { popViewController(true); });
    }
    return *bar_;
}

Toolbar& NavigationController::toolbar() {
    if (!toolbar_) toolbar_ = std::make_shared<Toolbar>();
    return *toolbar_;
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Screen::main().applicationFrame());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    v->setClipsToBounds(true);
    setView(v);
    v->addSubview(navigationBar().sharedFromThis());
    v->addSubview(toolbar().sharedFromThis());
    layoutBars();
    if (auto* top = topViewController()) {
        View::Ptr tv = top->view();
        tv->setFrame(contentFrame());
        v->insertSubview(tv, 0);
    }
    syncItems();
}

Rect NavigationController::contentFrame() {
    Rect b = view()->bounds();
    float top = barHidden_ ? 0 : NavigationBar::kHeight;
    float bottom = toolbarHidden_ ? 0 : Toolbar::kHeight;
    return {0, top, b.width(), b.height() - top - bottom};
}

void NavigationController::layoutBars() {
    if (!isViewLoaded()) return;
    Rect b = view()->bounds();
    navigationBar().setFrame({0, 0, b.width(), NavigationBar::kHeight});
    navigationBar().setHidden(barHidden_);
    toolbar().setFrame({0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight});
    toolbar().setHidden(toolbarHidden_);
}

void NavigationController::fitTopView() {
    if (!isViewLoaded()) return;
    auto* top = topViewController();
    if (top && top->isViewLoaded() && top->view()->superview() == view().get()) top->view()->setFrame(contentFrame());
}

void NavigationController::viewDidLayoutSubviews() {
    // A slide moves the views itself; it fits the new top one when it ends.
    if (!isTransitioning()) fitTopView();
}

void NavigationController::syncItems() {
    std::vector<NavigationBar::ItemPtr> items;
    for (auto& c : childViewControllers()) {
        c->navigationItem();
        // The item is owned by its controller; the bar holds it while the controller is stacked.
        items.push_back(std::shared_ptr<NavigationItem>(c, &c->navigationItem()));
    }
    navigationBar().setItems(std::move(items));
}

ViewController* NavigationController::topViewController() const {
    auto& c = childViewControllers();
    return c.empty() ? nullptr : c.back().get();
}

ViewController* NavigationController::visibleViewController() const {
    if (presentedViewController()) return presentedViewController();
    ViewController* top = topViewController();
    return top && top->presentedViewController() ? top->presentedViewController() : top;
}

std::vector<ViewController*> NavigationController::appearanceChildren() const {
    if (auto* top = topViewController()) return {top};
    return {};
}

void NavigationController::viewWillAppear(bool animated) {
    if (auto d = delegate_.lock())
        if (auto* top = topViewController()) d->willShowViewController(*this, *top, animated);
}

void NavigationController::viewDidAppear(bool animated) {
    if (auto d = delegate_.lock())
        if (auto* top = topViewController()) d->didShowViewController(*this, *top, animated);
}

void NavigationController::show(ViewController* from, const Ptr& to, bool animated, bool push,
                                std::vector<Ptr> removed) {
    syncItems();
    if (!isViewLoaded()) {
        for (auto& r : removed) r->removeFromParentViewController();
        return;
    }
    bool visible = isVisible();
    if (!visible) animated = false;
    Ptr keepFrom = from ? from->shared_from_this() : nullptr;
    View::Ptr toView = to ? to->view() : nullptr;
    if (visible && from && from != to.get()) from->beginAppearanceTransition(false, animated);
    if (visible && to && from != to.get()) to->beginAppearanceTransition(true, animated);
    if (auto d = delegate_.lock(); d && to && visible) d->willShowViewController(*this, *to, animated);
    // After the screen has loaded and is about to appear: either may show or hide the bar.
    Rect content = contentFrame();
    if (toView) {
        toView->setFrame(content);
        if (from && from->isViewLoaded() && from->view()->superview() == view().get())
            view()->insertSubviewAbove(toView, from->view().get());
        else
            view()->insertSubview(toView, 0);
    }
    std::shared_ptr<NavigationController> self = std::static_pointer_cast<NavigationController>(shared_from_this());
    const bool slides = animated && toView && from && from->isViewLoaded();
    auto move = slides ? Application::shared().beginMove() : nullptr;
    auto finish = [self, keepFrom, to, visible, animated, removed, move](bool) {
        if (move) move->end();
        --self->transitions_;
        if (keepFrom && keepFrom != to && keepFrom->isViewLoaded() && keepFrom.get() != self->topViewController())
            keepFrom->view()->removeFromSuperview();
        if (visible && keepFrom && keepFrom != to) keepFrom->endAppearanceTransition();
        if (visible && to && keepFrom != to) to->endAppearanceTransition();
        for (auto& r : removed)
            if (r.get() != self->topViewController()) r->removeFromParentViewController();
        if (auto d = self->delegate_.lock(); d && to && visible) d->didShowViewController(*self, *to, animated);
        if (self->transitions_ == 0) self->fitTopView();
    };
    ++transitions_;
    if (!slides) {
        finish(true);
        return;
    }
    View::Ptr fromView = from->view();
    float w = content.width();
    Point toEnd = toView->center(), fromStart = fromView->center();
    toView->setCenter({toEnd.x + (push ? w : -w), toEnd.y});
    if (!push) view()->bringSubviewToFront(fromView.get());
    Animation::animate(kPushDuration, 0, AnimationOptions{AnimationCurve::EaseInOut}, [&] {
        toView->setCenter(toEnd);
        fromView->setCenter({fromStart.x + (push ? -w : w), fromStart.y});
    }, [fromView, fromStart, finish](bool f) {
        fromView->setCenter(fromStart);
        finish(f);
    });
}

void NavigationController::pushViewController(const Ptr& vc, bool animated) {
    if (!vc || vc->parentViewController() == this) return;
    ViewController* from = topViewController();
    addChildViewController(vc);
    show(from, vc, animated, true, {});
}

NavigationController::Ptr NavigationController::popViewController(bool animated) {
    auto& c = childViewControllers();
    if (c.size() < 2) return nullptr;
    Ptr top = c.back();
    Ptr to = c[c.size() - 2];
    // Popped controllers leave the stack at once; their views leave when the slide ends.
    top->removeFromParentViewController();
    show(top.get(), to, animated, false, {});
    return top;
}

std::vector<NavigationController::Ptr> NavigationController::popToViewController(const ViewController* target,
                                                                                  bool animated) {
    auto c = childViewControllers();
    auto it = std::find_if(c.begin(), c.end(), [&](const Ptr& p) { return p.get() == target; });
    if (it == c.end() || it + 1 == c.end()) return {};
    std::vector<Ptr> popped(it + 1, c.end());
    Ptr top = c.back();
    Ptr to = *it;
    for (auto& p : popped) p->removeFromParentViewController();
    show(top.get(), to, animated, false, {});
    return popped;
}

std::vector<NavigationController::Ptr> NavigationController::popToRootViewController(bool animated) {
    auto& c = childViewControllers();
    if (c.empty()) return {};
    return popToViewController(c.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<Ptr> controllers, bool animated) {
    std::vector<Ptr> list;
    for (auto& c : controllers)
        if (c && c.get() != this && std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    Ptr oldTop = children_.empty() ? nullptr : children_.back();
    bool wasStacked = false;
    for (auto& c : children_) {
        if (std::find(list.begin(), list.end(), c) != list.end()) continue;
        c->parent_ = nullptr;
        c->didMoveToParentViewController(nullptr);
    }
    for (auto& c : list) {
        if (c->parent_ == this) continue;
        if (c->parent_) c->removeFromParentViewController();
        c->willMoveToParentViewController(this);
        c->parent_ = this;
    }
    Ptr newTop = list.empty() ? nullptr : list.back();
    wasStacked = newTop && std::find(children_.begin(), children_.end(), newTop) != children_.end();
    children_ = std::move(list);
    hierarchyChanged();
    if (newTop != oldTop) show(oldTop.get(), newTop, animated, !wasStacked, {});
    else syncItems();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    if (hidden == barHidden_) return;
    barHidden_ = hidden;
    layoutBars();
    fitTopView();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
    if (hidden == toolbarHidden_) return;
    toolbarHidden_ = hidden;
    layoutBars();
    fitTopView();
}

}  // namespace ui
