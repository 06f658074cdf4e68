#pragma once
// The bar at the top of a navigation controller: a stack of navigation items, of which the top
// one is shown with its title (or title view), its bar buttons, and a back button titled after
// the item below.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationItem.h"
#include "ui/View.h"

namespace ui {

class NavigationBar : public View {
public:
    enum class Style { Default, Black, BlackTranslucent };
    static constexpr float kHeight = 44;

    NavigationBar();
    explicit NavigationBar(const Rect& frame);
    std::string className() const override { return "NavigationBar"; }

    Style barStyle() const { return style_; }
    void setBarStyle(Style s) { style_ = s; setNeedsDisplay(); }
    std::optional<Color> tintColor() const { return tint_ ? tint_ : appearance().tintColor; }
    void setTintColor(std::optional<Color> c) { tint_ = c; setNeedsDisplay(); }
    // The bar's own image, else the class-wide default (appearance()).
    const Image& backgroundImage() const { return background_.isNull() ? appearance().backgroundImage : background_; }
    void setBackgroundImage(const Image& i) { background_ = i; setNeedsDisplay(); }
    // Defaults for every bar that sets nothing of its own.
    struct Appearance {
        Image backgroundImage;
        std::optional<Color> tintColor;
    };
    static Appearance& appearance();
    bool isTranslucent() const { return style_ == Style::BlackTranslucent; }
    // Title text style.
    const Font& titleFont() const { return titleFont_; }
    void setTitleFont(const Font& f) { titleFont_ = f; setNeedsLayout(); }
    const Color& titleColor() const { return titleColor_; }
    void setTitleColor(const Color& c) { titleColor_ = c; setNeedsLayout(); }
    std::optional<Color> titleShadowColor() const { return titleShadow_; }
    void setTitleShadowColor(std::optional<Color> c) { titleShadow_ = c; setNeedsLayout(); }
    Size titleShadowOffset() const { return titleShadowOffset_; }
    void setTitleShadowOffset(Size s) { titleShadowOffset_ = s; setNeedsLayout(); }
    // The line under the bar: unset draws the standard one, an empty image none.
    const std::optional<Image>& shadowImage() const { return shadowImage_; }
    void setShadowImage(std::optional<Image> i) { shadowImage_ = std::move(i); setNeedsDisplay(); }
    // A title view is centred on the bar unless its owner places it across (it then keeps its x).
    bool centersTitleView() const { return centersTitleView_; }
    void setCentersTitleView(bool on) { centersTitleView_ = on; setNeedsLayout(); }

    using ItemPtr = std::shared_ptr<NavigationItem>;
    const std::vector<ItemPtr>& items() const { return items_; }
    void setItems(std::vector<ItemPtr> items, bool animated = false);
    void pushItem(ItemPtr item, bool animated = false);
    ItemPtr popItem(bool animated = false);
    ItemPtr topItem() const { return items_.empty() ? nullptr : items_.back(); }
    ItemPtr backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }

    // The back button's tap. Without a handler it pops an item.
    void setBackHandler(std::function<void()> fn) { onBack_ = std::move(fn); }

    // The views shown now (tests tap them).
    Button* backButton() const { return backButton_.get(); }
    Label* titleLabel() const { return titleLabel_.get(); }
    const std::vector<std::shared_ptr<View>>& leftViews() const { return leftViews_; }
    const std::vector<std::shared_ptr<View>>& rightViews() const { return rightViews_; }

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override { return {size.width > 0 ? size.width : 320, kHeight}; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    void rebuild();
    void watch(const ItemPtr& item);
    Style style_ = Style::Default;
    std::optional<Color> tint_;
    Image background_;
    Font titleFont_ = Font::bold(20);
    Color titleColor_ = Color::white();
    std::optional<Color> titleShadow_ = Color::white(0, 0.5f);
    Size titleShadowOffset_{0, -1};
    std::optional<Image> shadowImage_;
    bool centersTitleView_ = true;
    std::vector<ItemPtr> items_;
    std::function<void()> onBack_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<View> titleView_;
    std::vector<std::shared_ptr<View>> leftViews_, rightViews_;
};

}  // namespace ui
