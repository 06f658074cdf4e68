#pragma once
// The bar of tabs at the bottom of a tab bar controller; items share the width equally.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/TabBarItem.h"
#include "ui/View.h"

namespace ui {

class TabBar : public View {
public:
    static constexpr float kHeight = 49;
    TabBar();
    explicit TabBar(const Rect& frame);
    std::string className() const override { return "TabBar"; }

    using Item = std::shared_ptr<TabBarItem>;
    const std::vector<Item>& items() const { return items_; }
    void setItems(std::vector<Item> items);
    // -1 when none.
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int i);
    std::optional<Color> selectedImageTintColor() const { return tint_; }
    void setSelectedImageTintColor(std::optional<Color> c) { tint_ = c; setNeedsDisplay(); }
    const Image& backgroundImage() const { return background_; }
    void setBackgroundImage(const Image& i) { background_ = i; setNeedsDisplay(); }
    const Image& selectionIndicatorImage() const { return indicator_; }
    void setSelectionIndicatorImage(const Image& i) { indicator_ = i; setNeedsDisplay(); }

    // A tap on an item: the handler decides (the tab bar controller asks its delegate).
    void setTapHandler(std::function<void(int index)> fn) { onTap_ = std::move(fn); }
    Rect itemRect(int index) const;
    // The point at the middle of an item, in window coordinates (tests tap there).
    Point itemCenterInWindow(int index) const;

    void touchesEnded(const Touches& t) override;
    void touchesBegan(const Touches& t) override { (void)t; }
    void touchesMoved(const Touches& t) override { (void)t; }
    void touchesCancelled(const Touches& t) override { (void)t; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    std::vector<Item> items_;
    int selected_ = -1;
    std::optional<Color> tint_;
    Image background_, indicator_;
    std::function<void(int)> onTap_;
};

}  // namespace ui
