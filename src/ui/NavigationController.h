#pragma once
// A stack of view controllers under a navigation bar (and an optional toolbar). Pushing and
// popping run the life cycle: the old top will-disappear, the new top will-appear, then after
// the slide (0.35 s when animated, on the main clock) did-disappear and did-appear. The window
// takes no touch while the slide lasts.
#include <memory>
#include <vector>

#include "ui/NavigationBar.h"
#include "ui/Toolbar.h"
#include "ui/ViewController.h"

namespace ui {

class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
        (void)nav, (void)vc, (void)animated;
    }
    virtual void didShowViewController(NavigationController& nav, ViewController& vc, bool animated) {
        (void)nav, (void)vc, (void)animated;
    }
};

class NavigationController : public ViewController {
public:
    explicit NavigationController(Ptr root = nullptr);
    ~NavigationController() override;
    std::string className() const override { return "NavigationController"; }

    void pushViewController(const Ptr& vc, bool animated);
    // The popped controller; null when only the root is left.
    Ptr popViewController(bool animated);
    std::vector<Ptr> popToRootViewController(bool animated);
    std::vector<Ptr> popToViewController(const ViewController* vc, bool animated);
    const std::vector<Ptr>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<Ptr> controllers, bool animated = false);
    ViewController* topViewController() const;
    // The top one, or what it presents.
    ViewController* visibleViewController() const;

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    Toolbar& toolbar();
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    bool isTransitioning() const { return transitions_ > 0; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    // The top view fills the content frame whatever its own resizing mask says, as the bars and
    // the controller's own size change (a tab's bar takes its height once the stack is shown).
    void viewDidLayoutSubviews() override;
    // Where the top controller's view goes.
    Rect contentFrame();

    static constexpr double kPushDuration = 0.35;

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void show(ViewController* from, const Ptr& to, bool animated, bool push, std::vector<Ptr> removed);
    void layoutBars();
    void fitTopView();
    void syncItems();
    std::shared_ptr<NavigationBar> bar_;
    std::shared_ptr<Toolbar> toolbar_;
    bool barHidden_ = false, toolbarHidden_ = true;
    std::weak_ptr<NavigationControllerDelegate> delegate_;
    int transitions_ = 0;
};

}  // namespace ui
