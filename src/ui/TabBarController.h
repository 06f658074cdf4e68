#pragma once
// Controllers behind the tabs of a tab bar. A tap on a tab asks the delegate whether to select
// it, then selects it and tells the delegate; selecting in code asks nobody.
#include <memory>
#include <vector>

#include "ui/TabBar.h"
#include "ui/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController& tabs, ViewController& vc) {
        (void)tabs, (void)vc;
        return true;
    }
    virtual void didSelectViewController(TabBarController& tabs, ViewController& vc) { (void)tabs, (void)vc; }
};

class TabBarController : public ViewController {
public:
    TabBarController();
    std::string className() const override { return "TabBarController"; }

    const std::vector<Ptr>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<Ptr> controllers, bool animated = false);
    void insertViewController(const Ptr& vc, std::size_t index);
    // -1 when there are no controllers.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    ViewController* selectedViewController() const;
    void setSelectedViewController(const ViewController* vc);

    TabBar& tabBar();
    bool isTabBarHidden() const { return barHidden_; }
    void setTabBarHidden(bool hidden);

    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }

    // What a tap on tab `index` does.
    void tabTapped(int index);

    void loadView() override;
    Rect contentFrame();

protected:
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void select(int index);
    void syncItems();
    std::shared_ptr<TabBar> bar_;
    int selected_ = -1;
    bool barHidden_ = false;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
