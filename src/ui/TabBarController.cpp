/*
 * Shows the view of one child controller at a time, with a tab bar along the bottom. Taps and
 * selection from code both end in select, which swaps the views and sends the appearance calls,
 * but just the tap path asks the delegate. The order of children_ is the order of the tabs and
 * selected_ is an index into it, so code that changes children_ must also correct selected_ and
 * call syncItems.
 */
#include "ui/TabBarController.h"

#include <algorithm>

#include "ui/NavigationController.h"
#include "ui/Screen.h"

namespace ui {

TabBarController::TabBarController() = default;

// Made on first use, so the bar can be set up before the view is loaded; loadView later adds this
// same bar.
TabBar& TabBarController::tabBar() {
    if (!bar_) {
        bar_ = std::make_shared<TabBar>();
        bar_->setTapHandler([this](int i) { tabTapped(i); });
    }
    return *bar_;
}

void TabBarController::loadView() {
    auto v = std::make_shared<View>(Screen::main().applicationFrame());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Has to come before contentFrame(), which reads the size from view().
    setView(v);
    Rect b = v->bounds();
    tabBar().setFrame({0, b.height() - TabBar::kHeight, b.width(), TabBar::kHeight});
    tabBar().setHidden(barHidden_);
    v->addSubview(tabBar().sharedFromThis());
    if (auto* sel = selectedViewController()) {
        sel->view()->setFrame(contentFrame());
        // Index 0 puts the content beneath the bar.
        v->insertSubview(sel->view(), 0);
    }
}

Rect TabBarController::contentFrame() {
    Rect b = view()->bounds();
    return {0, 0, b.width(), b.height() - (barHidden_ ? 0 : TabBar::kHeight)};
}

std::vector<ViewController*> TabBarController::appearanceChildren() const {
    if (auto* s = selectedViewController()) return {s};
    return {};
}

ViewController* TabBarController::selectedViewController() const {
    auto& c = childViewControllers();
    return selected_ >= 0 && selected_ < int(c.size()) ? c[std::size_t(selected_)].get() : nullptr;
}

void TabBarController::syncItems() {
    std::vector<TabBar::Item> items;
    for (auto& c : childViewControllers()) {
        c->tabBarItem();
        // The pointer refers to the item but shares ownership of the controller, so the bar keeps
        // the controller, and with it the item, alive.
        items.push_back(std::shared_ptr<TabBarItem>(c, &c->tabBarItem()));
    }
    tabBar().setItems(std::move(items));
    tabBar().setSelectedIndex(selected_);
}

void TabBarController::setViewControllers(std::vector<Ptr> controllers, bool) {
    ViewController* old = selectedViewController();
    // Keeps the old controller alive after it leaves children_, for the closing appearance call
    // and the comparison below.
    Ptr keepOld = old ? old->shared_from_this() : nullptr;
    bool visible = isVisible();
    if (visible && old) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
    // Loops over a copy because each removal changes children_.
    for (auto& c : std::vector<Ptr>(children_)) c->removeFromParentViewController();
    // With nothing selected, select() below takes its full path even for the controller that was
    // shown before, so that one gets a disappearance and then a new appearance.
    selected_ = -1;
    hierarchyChanged();
    for (auto& c : controllers)
        if (c) addChildViewController(c);
    if (visible && old) old->endAppearanceTransition();
    // The same controller stays selected when it is still there, else the first one.
    int index = 0;
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i] == keepOld) index = int(i);
    syncItems();
    if (!children_.empty()) select(index);
}

void TabBarController::insertViewController(const Ptr& vc, std::size_t index) {
    if (!vc || vc->parentViewController() == this) return;
    ViewController* sel = selectedViewController();
    addChildViewController(vc);
    // addChildViewController appended the controller, so it is taken off the end and put at its
    // place. An index past the end means last. Inserting at 1 while tab 1 is selected moves
    // selected_ to 2, so the same controller stays shown.
    children_.pop_back();
    children_.insert(children_.begin() + std::ptrdiff_t(std::min(index, children_.size())), vc);
    if (sel) {
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (children_[i].get() == sel) selected_ = int(i);
    }
    hierarchyChanged();
    syncItems();
    if (!sel) select(0);
}

void TabBarController::select(int index) {
    auto& c = childViewControllers();
    if (index < 0 || index >= int(c.size())) return;
    ViewController* old = selectedViewController();
    Ptr to = c[std::size_t(index)];
    // The controller is already shown, so only the index and the bar are brought up to date, with
    // no appearance calls.
    if (old == to.get()) {
        selected_ = index;
        hierarchyChanged();
        tabBar().setSelectedIndex(index);
        return;
    }
    bool visible = isVisible();
    // Loads the new view before any appearance call goes out. If this controller's own view is not
    // loaded yet, loadView adds the selected one later.
    if (isViewLoaded()) to->view();
    if (visible && old) old->beginAppearanceTransition(false, false);
    if (visible) to->beginAppearanceTransition(true, false);
    selected_ = index;
    hierarchyChanged();
    tabBar().setSelectedIndex(index);
    if (isViewLoaded()) {
        if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
        to->view()->setFrame(contentFrame());
        view()->insertSubview(to->view(), 0);
    }
    // The end calls wait until the views have been swapped, so each controller's begin and end
    // enclose the change.
    if (visible && old) old->endAppearanceTransition();
    if (visible) to->endAppearanceTransition();
}

void TabBarController::setSelectedIndex(int index) { select(index); }

void TabBarController::setSelectedViewController(const ViewController* vc) {
    auto& c = childViewControllers();
    for (std::size_t i = 0; i < c.size(); ++i)
        if (c[i].get() == vc) select(int(i));
}

void TabBarController::tabTapped(int index) {
    auto& c = childViewControllers();
    if (index < 0 || index >= int(c.size())) return;
    // An owning pointer, so the controller survives a delegate that replaces the tabs during these
    // calls.
    Ptr vc = c[std::size_t(index)];
    // The delegate can also refuse a tap on the tab already shown; if it agrees,
    // didSelectViewController is sent for that tap too.
    if (auto d = delegate_.lock(); d && !d->shouldSelectViewController(*this, *vc)) return;
    if (index == selected_) {
        // A second tap on the shown tab goes back to the start of its stack.
        if (auto* nav = dynamic_cast<NavigationController*>(vc.get())) nav->popToRootViewController(true);
    } else {
        select(index);
    }
    if (auto d = delegate_.lock()) d->didSelectViewController(*this, *vc);
}

void TabBarController::setTabBarHidden(bool hidden) {
    barHidden_ = hidden;
    tabBar().setHidden(hidden);
    // Resizes just the shown view; the others get their frame in select() when their turn comes.
    if (auto* sel = selectedViewController(); sel && isViewLoaded() && sel->isViewLoaded())
        sel->view()->setFrame(contentFrame());
}

}  // namespace ui
