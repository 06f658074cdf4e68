/*
 * Runs a screen's life: its view is made on first request, begin and end calls drive the
 * appearance hooks, and screens nest as children or stack as presented ones. A parent owns its
 * children and a presenter owns what it presents, while the links back up are raw pointers that
 * have to be cleared by hand. Each begun appearance transition needs a matching end, because the
 * did-hooks run from the end call. Presenting and dismissing both follow one path: set the flags,
 * begin the transitions, animate, then let a shared finish step clear the flags and end the
 * transitions.
 */
#include "ui/ViewController.h"

#include <algorithm>

#include "platform/MainLoop.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Screen.h"
#include "ui/TabBarController.h"
#include "ui/TabBarItem.h"
#include "ui/Window.h"

namespace ui {

ViewController::ViewController() = default;

ViewController::ViewController(std::string layoutName) : layoutName_(std::move(layoutName)) {}

// Children and the presented screen can outlive this object through other owners, so their raw
// pointers back here are cleared. The view is released only if it still names this controller,
// since it may have been handed to another one.
ViewController::~ViewController() {
    removeTiedViews();
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    for (auto& c : children_) c->parent_ = nullptr;
    if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

// An override of loadView() may leave view_ empty, in which case a plain view fills in, so the
// result is not null when viewDidLoad() runs. Because view_ is set by then, viewDidLoad() can call
// view() without starting a second load. An override of loadView() must call setView() before it
// calls view(), or it would recurse.
const View::Ptr& ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) setView(std::make_shared<View>(Screen::main().applicationFrame()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(View::Ptr v) {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
    view_ = std::move(v);
    if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::main().applicationFrame());
    v->setBackgroundColor(Color::white());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(v);
}

// The navigation item is created here if needed, but the tab item is only updated when it exists;
// one made later by tabBarItem() starts from title_.
void ViewController::setTitle(const std::string& t) {
    title_ = t;
    navigationItem().setTitle(t);
    if (tabBarItem_) tabBarItem_->setTitle(t);
}

NavigationItem& ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<NavigationItem>();
        navigationItem_->setTitle(title_);
    }
    return *navigationItem_;
}

TabBarItem& ViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>(title_, Image(), 0);
    return *tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }

// ---- appearance ----

namespace {
std::uint64_t gHierarchyVersion = 0;
}  // namespace

std::uint64_t ViewController::hierarchyVersion() { return gHierarchyVersion; }
void ViewController::hierarchyChanged() { ++gHierarchyVersion; }

std::vector<ViewController*> ViewController::appearanceChildren() const {
    std::vector<ViewController*> out;
    for (auto& c : children_) out.push_back(c.get());
    return out;
}

// A call in the direction already taken is dropped, but a reversal is accepted: Disappearing with
// appearing true becomes Appearing. The controller's own hook runs before those of its children.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing && (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared)) return;
    if (!appearing && (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared)) return;
    // Loads the view now, so that viewDidLoad() comes before the first viewWillAppear().
    view();
    transitionAnimated_ = animated;
    appearance_ = appearing ? Appearance::Appearing : Appearance::Disappearing;
    // The state is already Disappearing here, so a view tied from within viewWillDisappear() is
    // removed at once by tieView() instead of being left behind.
    if (!appearing) removeTiedViews();
    if (appearing) viewWillAppear(animated);
    else viewWillDisappear(animated);
    for (auto* c : appearanceChildren()) c->beginAppearanceTransition(appearing, animated);
}

// The new state is stored before the hook, so isVisible() is already true inside viewDidAppear().
// With no transition begun, the call stops here and does not reach the children.
void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(transitionAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(transitionAnimated_);
    } else {
        return;
    }
    for (auto* c : appearanceChildren()) c->endAppearanceTransition();
}

// Acts only for a child in a settled state. While the parent is still Appearing it forwards the
// transition itself, and a controller without a parent is left to whoever shows it.
void ViewController::viewWindowChanged(bool inWindow) {
    if (!parent_) return;
    if (inWindow && appearance_ == Appearance::Disappeared && parent_->appearance_ == Appearance::Appeared) {
        beginAppearanceTransition(true, false);
        endAppearanceTransition();
    } else if (!inWindow && appearance_ == Appearance::Appeared) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

void ViewController::tieView(const View::Ptr& v) {
    if (!v) return;
    tiedViews_.erase(std::remove_if(tiedViews_.begin(), tiedViews_.end(), [](const auto& w) { return w.expired(); }),
                     tiedViews_.end());
    tiedViews_.push_back(v);
    // Disappeared alone is not enough to call the screen gone: its view may already be in a window
    // before the appearance calls arrive, and then the tied view stays.
    const bool gone = appearance_ == Appearance::Disappearing ||
                      (appearance_ == Appearance::Disappeared && !(view_ && view_->window()));
    if (gone) removeTiedViews();
}

void ViewController::removeTiedViews() {
    // The list is emptied before any view is removed, so a nested call triggered by a removal
    // finds nothing to do and cannot disturb this loop.
    auto tied = std::move(tiedViews_);
    tiedViews_.clear();
    for (auto& weak : tied) {
        auto v = weak.lock();
        if (!v) continue;
        if (Window* w = v->window()) w->removeOverlay(v.get());
        v->removeFromSuperview();
    }
}

// ---- containment ----

void ViewController::addChildViewController(const Ptr& child) {
    // Adding a child a second time changes nothing, so its place in the list is kept.
    if (!child || child.get() == this || child->parent_ == this) return;
    if (child->parent_) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
    hierarchyChanged();
}

void ViewController::removeFromParentViewController() {
    ViewController* p = parent_;
    if (!p) return;
    // The parent's list may hold the last reference; this one keeps the object alive through the
    // erase and the hook below.
    Ptr keep = shared_from_this();
    auto& c = p->children_;
    c.erase(std::remove(c.begin(), c.end(), keep), c.end());
    parent_ = nullptr;
    hierarchyChanged();
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* t = dynamic_cast<TabBarController*>(p)) return t;
    return nullptr;
}

// Reads view_ directly so that asking for the window does not load the view. A controller with no
// view in a window takes its parent's answer, then its presenter's, then the key window.
Window* ViewController::window() const {
    if (view_)
        if (Window* w = view_->window()) return w;
    if (parent_) return parent_->window();
    if (presenting_) return presenting_->window();
    return Window::keyWindow();
}

Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    if (parent_) return parent_;
    return presenting_;
}

// ---- presentation ----

namespace {

// The outermost container is what a presented screen covers, so the appearance calls and the
// hiding apply to it and not just to the child that asked.
ViewController* containerRoot(ViewController* vc) {
    while (vc->parentViewController()) vc = vc->parentViewController();
    return vc;
}

}  // namespace

// Climbs one presentation at a time. If A presents B, B presents C and A is dismissing B, then C
// first checks B, which is dismissing nothing, moves up to B, finds A dismissing it and returns
// true.
bool ViewController::isBeingDismissed() const {
    // This controller's container, and every one under which it was presented in turn.
    for (const ViewController* vc = this; vc;) {
        const ViewController* root = vc;
        while (root->parent_) root = root->parent_;
        const ViewController* by = root->presenting_;
        if (by && by->dismissing_ && by->presented_.get() == root) return true;
        vc = by;
    }
    return false;
}

void ViewController::presentViewController(const Ptr& vc, bool animated, std::function<void()> completion) {
    // A refused request returns without calling completion.
    if (!vc || vc.get() == this || presented_ || vc->presenting_ || vc->parent_ || transitioning_) return;
    // A screen that is going presents nothing: what it showed would stay in the window with
    // nobody left to dismiss it.
    if (isBeingDismissed()) return;
    Window* w = window();
    ViewController* covered = containerRoot(this);
    presented_ = vc;
    vc->presenting_ = this;
    hierarchyChanged();
    transitioning_ = true;
    View::Ptr v = vc->view();
    Rect target = w ? w->bounds() : Screen::main().bounds();
    if (!Screen::main().statusBarHidden()) target = Screen::main().applicationFrame();
    v->setFrame(target);
    // An earlier dismissal by cross dissolve leaves the view at alpha 0, so a controller shown
    // again has to be made visible first.
    v->setAlpha(1);
    v->setHidden(false);
    covered->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    if (w) w->insertPresentedView(v);

    Ptr self = shared_from_this();
    auto move = animated ? Application::shared().beginMove() : nullptr;
    // The flag is cleared before the hooks and completion run, so a dismissal asked for there
    // starts at once instead of being put off. Holding self and vc keeps both controllers alive
    // until the animation ends.
    auto finish = [self, vc, covered, completion, move](bool) {
        if (move) move->end();
        self->transitioning_ = false;
        // A page curled up leaves the screen under it in sight.
        if (covered->isViewLoaded() && self->presented_ == vc && vc->transitionStyle_ != ModalTransitionStyle::PartialCurl)
            covered->view()->setHidden(true);
        covered->endAppearanceTransition();
        vc->endAppearanceTransition();
        if (completion) completion();
    };
    if (!animated) {
        finish(true);
        return;
    }
    switch (vc->transitionStyle_) {
    case ModalTransitionStyle::CoverVertical: {
        Point end = v->center();
        // Starts one target height below the final place: with a centre y of 250 and a height of
        // 460, the view slides from 710 up to 250.
        v->setCenter({end.x, end.y + target.height()});
        Animation::animate(kTransitionDuration, [&] { v->setCenter(end); }, finish);
        break;
    }
    case ModalTransitionStyle::CrossDissolve: {
        v->setAlpha(0);
        Animation::animate(kTransitionDuration, [&] { v->setAlpha(1); }, finish);
        break;
    }
    case ModalTransitionStyle::FlipHorizontal:
        // The transition runs on the window, which holds both the old and the new screen; without
        // a window only the new view is left to animate.
        Animation::transition(w ? static_cast<View*>(w) : v.get(), kTransitionDuration, Transition::FlipFromRight, {},
                              finish);
        break;
    case ModalTransitionStyle::PartialCurl:
        Animation::transition(w ? static_cast<View*>(w) : v.get(), kTransitionDuration, Transition::CurlUp, {},
                              finish);
        break;
    }
}

ViewController* ViewController::presentingViewController() const {
    for (const ViewController* vc = this; vc; vc = vc->parent_)
        if (vc->presenting_) return vc->presenting_;
    return nullptr;
}

// At each level a presented screen is preferred over the level's own dismissal, so a controller
// that both presents and was presented drops the screen above it first. If no level has either,
// nothing happens and completion is not called.
void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    // As on the phone: a screen inside a container asks through it.
    for (ViewController* vc = this; vc; vc = vc->parent_) {
        if (vc->presented_) return vc->dismissPresented(vc->presented_, animated, std::move(completion));
        if (vc->presenting_) return vc->presenting_->dismissPresented(vc->shared_from_this(), animated, std::move(completion));
    }
}

void ViewController::dismissEverythingPresentedWithin() {
    // Iterates over a copy, because hooks run by a dismissal may add or remove children.
    for (const Ptr& c : std::vector<Ptr>(children_)) c->dismissEverythingPresentedWithin();
    if (presented_) dismissPresented(presented_, false, {});
}

void ViewController::dismissPresented(const Ptr& vc, bool animated, std::function<void()> completion) {
    // Done tapped twice, or a dismissal already under way: the screen under it stays.
    if (!vc || presented_ != vc || dismissing_) return;
    if (transitioning_) {
        // Asked while the screen is still coming up (a quick tap): dismissed once it is there,
        // not dropped, which would leave it on screen with nobody to dismiss it.
        std::weak_ptr<ViewController> weak = shared_from_this();
        std::weak_ptr<ViewController> shown = vc;
        // Weak pointers let both controllers go away during the wait. The repeated call checks
        // everything again: a vanished or replaced screen ends it, and a transition still running
        // leads to another wait.
        platform::MainLoop::main().callAfter(kTransitionDuration, [weak, shown, animated, completion] {
            if (auto self = weak.lock()) self->dismissPresented(shown.lock(), animated, completion);
        });
        return;
    }
    // Whatever is presented over it goes first, at once.
    vc->dismissEverythingPresentedWithin();
    ViewController* covered = containerRoot(this);
    transitioning_ = true;
    // Set before the hooks run, so a presentation attempted from viewWillDisappear() is refused
    // through isBeingDismissed().
    dismissing_ = true;
    vc->beginAppearanceTransition(false, animated);
    // Undoes the hiding done when the presentation finished, so the screen underneath is in sight
    // while the other one leaves.
    if (covered->isViewLoaded()) covered->view()->setHidden(false);
    covered->beginAppearanceTransition(true, animated);

    Ptr self = shared_from_this();
    auto move = animated && vc->isViewLoaded() ? Application::shared().beginMove() : nullptr;
    // The copy of vc matters: the parameter may refer to presented_ itself, which is reset below
    // while vc is still needed. Links and flags are cleared before the did-hooks and completion,
    // so either may present a new screen from here.
    auto finish = [self, vc, covered, completion, move](bool) {
        if (move) move->end();
        self->transitioning_ = false;
        self->dismissing_ = false;
        if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
        vc->presenting_ = nullptr;
        self->presented_.reset();
        hierarchyChanged();
        vc->endAppearanceTransition();
        covered->endAppearanceTransition();
        if (completion) completion();
    };
    if (!animated || !vc->isViewLoaded()) {
        finish(true);
        return;
    }
    View::Ptr v = vc->view();
    switch (vc->transitionStyle_) {
    case ModalTransitionStyle::CoverVertical: {
        Point c = v->center();
        // Goes 20 points further than its own height. A view 460 high centred at y 250 ends at
        // 730, which puts its top edge at 500, 20 below where its bottom edge was.
        Animation::animate(kTransitionDuration, [&] { v->setCenter({c.x, c.y + v->bounds().height() + 20}); },
                           finish);
        break;
    }
    case ModalTransitionStyle::CrossDissolve:
        Animation::animate(kTransitionDuration, [&] { v->setAlpha(0); }, finish);
        break;
    case ModalTransitionStyle::FlipHorizontal:
    case ModalTransitionStyle::PartialCurl: {
        // The superview holds the screen below as well, so the flip or curl can reveal it; a view
        // without a superview is animated by itself.
        View* on = v->superview() ? v->superview() : v.get();
        Animation::transition(on, kTransitionDuration,
                              vc->transitionStyle_ == ModalTransitionStyle::PartialCurl ? Transition::CurlDown
                                                                                          : Transition::FlipFromLeft,
                              {}, finish);
        break;
    }
    }
}

}  // namespace ui
