#pragma once
// What a view controller shows in the navigation bar while it is on top.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/BarButtonItem.h"

namespace ui {

class View;

class NavigationItem {
public:
    using Item = std::shared_ptr<BarButtonItem>;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; changed(); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(const std::string& p) { prompt_ = p; changed(); }
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); changed(); }

    Item leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(Item item, bool animated = false);
    const std::vector<Item>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<Item> items, bool animated = false);
    Item rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(Item item, bool animated = false);
    const std::vector<Item>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<Item> items, bool animated = false);
    // The back button others show while this item is below them; null: its title.
    Item backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(Item item) { back_ = std::move(item); changed(); }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool on, bool animated = false) { (void)animated; hidesBack_ = on; changed(); }

    // The bar showing this item listens here.
    void setChangeHandler(std::function<void()> fn) { onChange_ = std::move(fn); }

private:
    void changed() { if (onChange_) onChange_(); }
    std::string title_, prompt_;
    std::shared_ptr<View> titleView_;
    std::vector<Item> left_, right_;
    Item back_;
    bool hidesBack_ = false;
    std::function<void()> onChange_;
};

}  // namespace ui
