#pragma once
// An action sheet whose choices are icons with captions in a grid, each with its own block.
// It slides up from the bottom of the window over a dimmed background and ends with Cancel.
// Choosing an icon runs its block and leaves the sheet open: its owner closes it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/elements/ActionCell.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"

class IconActionSheet : public ui::View {
public:
    using Block = std::function<void()>;
    struct Entry {
        Block block;  // empty: the icon does nothing
        std::string title;
        ui::Image image;
    };

    // No title: no label and no spacing for one.
    explicit IconActionSheet(const std::optional<std::string>& title);
    static std::shared_ptr<IconActionSheet> sheetWithTitle(const std::optional<std::string>& title) {
        return std::make_shared<IconActionSheet>(title);
    }
    std::string className() const override { return "IconActionSheet"; }

    // A negative index appends.
    void addIconWithTitleImageBlockAtIndex(const std::string& title, const ui::Image& image, Block block, int index);
    void presentFrom(ui::View* sender);
    void showInViewAnimated(ui::View& host, bool animated);
    void dismiss();
    void dismissView();

    // The grid's answers.
    int numberOfItemsInSection() const { return static_cast<int>(blocks_.size()); }
    std::shared_ptr<ActionCell> cellForItemAtIndex(int index) const;
    void didSelectItemAtIndex(int index);

    float height() const { return height_; }
    const std::vector<Entry>& blocks() const { return blocks_; }
    const std::shared_ptr<ui::ScrollView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::View>& dimView() const { return dimView_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

    static ui::Font titleFont() { return ui::Font::system(18); }
    static ui::Font buttonFont() { return ui::Font::bold(20); }

private:
    float height_ = 15;
    std::vector<Entry> blocks_;
    std::shared_ptr<ui::ScrollView> collectionView_;
    std::shared_ptr<ui::View> dimView_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Label> titleLabel_;
    bool tablet_ = false;
};
