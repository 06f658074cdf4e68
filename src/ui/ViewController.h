#pragma once
// A view controller: loads its view on first use, receives the view life cycle, carries a
// title and navigation item, presents and dismisses others, and may contain children.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Animation.h"
#include "ui/Responder.h"
#include "ui/View.h"

namespace ui {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class Window;

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    using Ptr = std::shared_ptr<ViewController>;

    ViewController();
    // `layoutName` is the interface-file name under which the layout registry may build the view.
    explicit ViewController(std::string layoutName);
    ~ViewController() override;
    virtual std::string className() const { return "ViewController"; }

    // ---- the view ----
    const View::Ptr& view();  // loads it on first use (loadView, then viewDidLoad)
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(View::Ptr v);
    const std::string& layoutName() const { return layoutName_; }
    // Builds the view: from the layout registry when the name is registered, else a plain view
    // of the screen's size.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}
    // Appeared and not yet disappeared.
    bool isVisible() const { return appearance_ == Appearance::Appeared; }

    // Appearance calls, forwarded to the children that are shown (appearanceChildren()).
    // Calls that would repeat the current state are dropped.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // The view entered or left a window: a contained child of a shown parent appears or
    // disappears with it (containers that manage their children's appearance already did).
    void viewWindowChanged(bool inWindow);
    // A view shown for this screen outside its own view (a wait over the window): it goes as the
    // screen starts to leave, or at once when the screen is leaving or gone already.
    void tieView(const View::Ptr& v);

    // ---- title, items ----
    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& t);
    NavigationItem& navigationItem();
    TabBarItem& tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item);
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool on) { hidesBottomBar_ = on; }
    virtual bool shouldAutorotate() const { return false; }

    // ---- containment ----
    ViewController* parentViewController() const { return parent_; }
    const std::vector<Ptr>& childViewControllers() const { return children_; }
    void addChildViewController(const Ptr& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(ViewController* parent) { (void)parent; }
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // ---- presentation ----
    // Shows vc over this controller (over the window's whole screen). Refused while this
    // controller already presents one, and while it, or a controller it is inside or was
    // presented over, is being dismissed. Animated presentations last 0.3 s on the main clock;
    // the window takes no touch meanwhile (so for an animated dismissal).
    void presentViewController(const Ptr& vc, bool animated, std::function<void()> completion = {});
    // Dismisses what this controller presents, or, when it presents nothing, itself. Asked of a
    // controller inside a container (a navigation or tab controller, a parent), the request goes
    // up through the containers: the nearest that presents another dismisses that one, else the
    // nearest that was presented is dismissed by its presenter. Everything presented over the
    // dismissed one goes with it. A request for a controller that is already being dismissed, or
    // gone, does nothing more.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_.get(); }
    // Going now: its container, or one it was presented over, is being dismissed.
    bool isBeingDismissed() const;
    // The controller that presented this one or, for a contained child, its nearest container.
    ViewController* presentingViewController() const;
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    // The window the controller's view is in, or the key window.
    Window* window() const;

    Responder* nextResponder() const override;
    // The children shown now (those that follow this controller's appearance).
    std::vector<ViewController*> appearanceChildrenForWindow() const { return appearanceChildren(); }
    // Counts the changes to what decides the controller a window shows on top (presentations,
    // children, a navigation stack, a tab's selection, a window's root): while it stays the
    // same, so does Window::topMostViewController(). Main thread.
    static std::uint64_t hierarchyVersion();

    static constexpr double kTransitionDuration = 0.3;

protected:
    // Children whose views are shown now; they follow this controller's appearance. An override
    // calls hierarchyChanged() whenever what it returns changes.
    virtual std::vector<ViewController*> appearanceChildren() const;
    static void hierarchyChanged();
    void setParent(ViewController* p) { parent_ = p; }
    friend class NavigationController;
    friend class TabBarController;
    friend class Window;

private:
    // Dismisses `vc` when it is what this controller presents now; anything else is a late or
    // repeated request and changes nothing.
    void dismissPresented(const Ptr& vc, bool animated, std::function<void()> completion);
    // What this controller and the children it holds present goes at once.
    void dismissEverythingPresentedWithin();

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance_ = Appearance::Disappeared;
    bool transitionAnimated_ = false;
    std::string layoutName_;
    std::string title_;
    View::Ptr view_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    bool hidesBottomBar_ = false;
    ViewController* parent_ = nullptr;
    std::vector<Ptr> children_;
    Ptr presented_;
    ViewController* presenting_ = nullptr;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    bool transitioning_ = false;
    bool dismissing_ = false;  // what this controller presents is going
    std::vector<std::weak_ptr<View>> tiedViews_;
    void removeTiedViews();
};

}  // namespace ui
