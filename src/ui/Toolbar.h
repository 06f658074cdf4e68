#pragma once
// A bar of bar button items laid out left to right; flexible spaces share the free width.
#include <memory>
#include <optional>
#include <vector>

#include "ui/BarButtonItem.h"
#include "ui/View.h"

namespace ui {

class Toolbar : public View {
public:
    enum class Style { Default, Black, BlackTranslucent };
    static constexpr float kHeight = 44;

    Toolbar();
    explicit Toolbar(const Rect& frame);
    std::string className() const override { return "Toolbar"; }

    using Item = std::shared_ptr<BarButtonItem>;
    const std::vector<Item>& items() const { return items_; }
    void setItems(std::vector<Item> items, bool animated = false);
    Style barStyle() const { return style_; }
    void setBarStyle(Style s) { style_ = s; setNeedsDisplay(); }
    std::optional<Color> tintColor() const { return tint_ ? tint_ : appearance().tintColor; }
    void setTintColor(std::optional<Color> c) { tint_ = c; setNeedsDisplay(); }
    // The bar's own image, else the class-wide default.
    const Image& backgroundImage() const { return background_.isNull() ? appearance().backgroundImage : background_; }
    struct Appearance {
        Image backgroundImage;
        std::optional<Color> tintColor;
    };
    static Appearance& appearance();
    void setBackgroundImage(const Image& i) { background_ = i; setNeedsDisplay(); }
    // The view shown for items_[i] (null for spaces).
    View* viewForItem(std::size_t i) const { return i < views_.size() ? views_[i].get() : nullptr; }

    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    std::vector<Item> items_;
    std::vector<std::shared_ptr<View>> views_;
    std::vector<Item> shownItems_;  // the items views_ was made for
    Style style_ = Style::Default;
    std::optional<Color> tint_;
    Image background_;
    bool dirty_ = true;
};

}  // namespace ui
