/*
 * Collects icon entries and shows them as a sheet that slides up from the bottom of a host view.
 * Entries are added first, because showInViewAnimated builds the cells and sizes the grid from
 * what is there at that moment. height_ is the running lower edge of the layout: title, grid and
 * cancel button each start at it and push it down, and the final value is the sheet's height. Taps
 * go back by index to the entry's block, while cancel and the dimmed backdrop lead to dismissView.
 */
#include "app/elements/IconActionSheet.h"

#include <algorithm>
#include <cmath>

#include "framework/formatter/KVLocalizedText.h"
#include "platform/Device.h"
#include "ui/Animation.h"
#include "ui/GestureRecognizer.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

namespace {

ui::Rect keyWindowBounds() {
    // The fallback size lets a sheet be constructed before there is a key window.
    if (ui::Window* w = ui::Window::keyWindow()) return w->bounds();
    return {0, 0, 320, 480};
}

}  // namespace

IconActionSheet::IconActionSheet(const std::optional<std::string>& title) : ui::View(keyWindowBounds()) {
    tablet_ = platform::Device::current().isTablet();
    if (title) {
        const float width = bounds().width() - 20;
        // The title wraps to as many lines as it needs, but its height is capped at 1000 points.
        const float textHeight =
            std::min(1000.0f, ui::measureText(*title, titleFont(), {width, 1000}, ui::LineBreakMode::WordWrap).height);
        titleLabel_ = std::make_shared<ui::Label>(ui::Rect(10, 15, width, textHeight));
        titleLabel_->setText(*title);
        titleLabel_->setFont(titleFont());
        titleLabel_->setNumberOfLines(0);
        titleLabel_->setLineBreakMode(ui::LineBreakMode::WordWrap);
        titleLabel_->setTextColor(ui::Color::white());
        titleLabel_->setTextAlignment(ui::TextAlignment::Center);
        titleLabel_->setBackgroundColor(ui::Color::clear());
        titleLabel_->setTextShadowColor(ui::Color::black());
        titleLabel_->setTextShadowOffset({0, -1});
        addSubview(titleLabel_);
        // The grid will start here, 5 points below the title, which itself begins 15 points down.
        height_ = 15 + textHeight + 5;
    }
}

void IconActionSheet::addIconWithTitleImageBlockAtIndex(const std::string& title, const ui::Image& image, Block block,
                                                        int index) {
    Entry entry{std::move(block), title, image};
    // An index that is negative or past the end appends instead of failing. Cells remember only
    // their index, so inserting after the sheet is shown would change which block a tap runs.
    if (index < 0 || index >= static_cast<int>(blocks_.size())) blocks_.push_back(std::move(entry));
    else blocks_.insert(blocks_.begin() + index, std::move(entry));
}

void IconActionSheet::presentFrom(ui::View* sender) {
    (void)sender;  // only the phone's presentation exists here: the sheet rises from the window
    ui::Window* window = ui::Window::keyWindow();
    if (window) showInViewAnimated(*window, true);
}

std::shared_ptr<ActionCell> IconActionSheet::cellForItemAtIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(blocks_.size())) return nullptr;
    auto cell = std::make_shared<ActionCell>(ui::Rect({0, 0}, ActionCell::cellSize(tablet_)), tablet_);
    const Entry& e = blocks_[static_cast<std::size_t>(index)];
    cell->label()->setText(e.title);
    cell->image()->setImage(e.image);
    return cell;
}

void IconActionSheet::didSelectItemAtIndex(int index) {
    if (index < 0 || index >= static_cast<int>(blocks_.size())) return;
    // Copied first: the block may close or even release the sheet.
    Block block = blocks_[static_cast<std::size_t>(index)].block;
    if (block) block();
}

void IconActionSheet::showInViewAnimated(ui::View& host, bool animated) {
    const float w = frame().width();
    const ui::Size item = ActionCell::cellSize(tablet_);
    const int n = numberOfItemsInSection();

    // The grid: as many icons per row as fit with 10 points between them, at most three rows
    // showing; more scroll.
    const int perRow = std::max(1, static_cast<int>(std::floor((w - 20) / (item.width + 10))));
    // Rounds up: 7 icons at 3 per row give (7 + 2) / 3 = 3 rows.
    const int rowsNeeded = (n + perRow - 1) / perRow;
    const int rowsShown = std::min(3, rowsNeeded);
    const float rowHeight = item.height + 25;
    const float gridWidth = w - 36;
    collectionView_ = std::make_shared<ui::ScrollView>(
        ui::Rect(18, height_, gridWidth, std::trunc(static_cast<float>(rowsShown) * rowHeight)));
    collectionView_->setBounces(false);
    collectionView_->setBackgroundColor(ui::Color::clear());
    // The outer icons touch the grid's edges and the rest of the width is shared between them:
    // (284 - 3 * 70) / 2 = 37 points on a 320-point phone. A single column has no gap to compute.
    const float spacing = perRow > 1 ? (gridWidth - static_cast<float>(perRow) * item.width) / (perRow - 1) : 0;
    for (int i = 0; i < n; ++i) {
        auto cell = cellForItemAtIndex(i);
        const int row = i / perRow, col = i % perRow;
        cell->setFrame({static_cast<float>(col) * (item.width + spacing), static_cast<float>(row) * rowHeight,
                        item.width, item.height});
        // The sheet owns the grid and so its cells; a strong pointer in the closure would make the
        // sheet keep itself alive. The raw this is used only if the weak pointer still locks.
        std::weak_ptr<ui::View> self = weak_from_this();
        cell->addTarget(
            [self, this, i](ui::Control&) {
                if (self.lock()) didSelectItemAtIndex(i);
            },
            ui::TouchUpInside);
        collectionView_->addSubview(cell);
    }
    // The last row needs no 25-point gap below it, so three phone rows give 3 * 109 - 25 = 302.
    collectionView_->setContentSize({gridWidth, static_cast<float>(rowsNeeded) * rowHeight - 25});
    addSubview(collectionView_);
    height_ += collectionView_->frame().height() + 10;

    // Tablets get no cancel button, background panel or dimmed backdrop.
    if (!tablet_) {
        cancelButton_ = ui::Button::make(ui::Button::Type::Custom, {10, height_, w - 20, 45});
        const std::string cancel = KVLocalizedString("Cancel", "Cancel");
        cancelButton_->setTitle(cancel);
        cancelButton_->titleLabel().setFont(buttonFont());
        cancelButton_->titleLabel().setAdjustsFontSizeToFitWidth(true);
        cancelButton_->setTitleColor(ui::Color::white());
        cancelButton_->setTitleShadowColor(ui::Color::black());
        cancelButton_->titleLabel().setTextShadowOffset({0, -1});
        cancelButton_->setBackgroundColor(ui::Color::clear());
        const ui::Image buttonImage = ui::Image::named("action-black-button.png");
        cancelButton_->setBackgroundImage(
            buttonImage.stretchable(static_cast<int>(buttonImage.size().width / 2), 0));
        std::weak_ptr<ui::View> self = weak_from_this();
        cancelButton_->addTarget(
            [self, this](ui::Control&) {
                if (self.lock()) dismissView();
            },
            ui::TouchUpInside);
        addSubview(cancelButton_);
        height_ += 45;
        auto panel = std::make_shared<ui::ImageView>(bounds());
        panel->setImage(ui::Image::named("action-sheet-panel.png").stretchable(0, 30));
        panel->setContentMode(ui::ContentMode::ScaleToFill);
        panel->setAlpha(0.8f);
        // Index 0 puts the panel behind the title, grid and button added before it.
        insertSubview(panel, 0);
    }
    height_ += 10;
    // The sheet must be in the host before the backdrop can be inserted below it. This also needs
    // the sheet to be owned by a shared pointer.
    host.addSubview(sharedFromThis());

    if (!tablet_) {
        dimView_ = std::make_shared<ui::View>(host.bounds());
        dimView_->setBackgroundColor(ui::Color::black());
        dimView_->setAlpha(0);
        std::weak_ptr<ui::View> self = weak_from_this();
        dimView_->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([self, this](ui::GestureRecognizer&) {
            if (self.lock()) dismissView();
        }));
        host.insertSubviewBelow(dimView_, this);
    }

    if (animated) {
        const ui::Rect f = frame();
        // Starts just below the host's visible area. The target centre is computed after this
        // move, so the sheet ends flush with the bottom: in a host 480 high, a sheet of 250
        // travels from y 480 to 230.
        setFrame({f.x(), host.bounds().height(), f.width(), height_});
        std::weak_ptr<ui::View> self = weak_from_this();
        std::weak_ptr<ui::View> dim = dimView_;
        ui::AnimationOptions options;
        // Lets the icons and the cancel button react while the sheet is still rising.
        options.allowUserInteraction = true;
        const ui::Point raised{center().x, center().y - height_};
        ui::Animation::animate(0.4, 0, options, [self, dim, raised] {
            if (auto s = self.lock()) s->setCenter(raised);
            if (auto d = dim.lock()) d->setAlpha(0.3f);
        });
    }
}

void IconActionSheet::dismiss() { dismissView(); }

void IconActionSheet::dismissView() {
    std::weak_ptr<ui::View> self = weak_from_this();
    std::weak_ptr<ui::View> dim = dimView_;
    // Moves down by the sheet's own height, the reverse of the rise.
    const ui::Point lowered{center().x, center().y + frame().height()};
    ui::Animation::animate(
        0.4,
        [self, dim, lowered] {
            if (auto s = self.lock()) s->setCenter(lowered);
            if (auto d = dim.lock()) d->setAlpha(0);
        },
        [self, dim](bool) {
            // Both views leave the host only after the slide has ended. The backdrop is a child of
            // the host, not of the sheet, so it has to be removed separately.
            if (auto d = dim.lock()) d->removeFromSuperview();
            if (auto s = self.lock()) s->removeFromSuperview();
        });
}
