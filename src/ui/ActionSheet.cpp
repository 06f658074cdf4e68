/*
 * Builds a modal sheet of buttons, slides it up over a window and reports which button was chosen.
 * The titles are the model: when they or the two special indexes change, the button views are
 * built again, and layout stacks them and sizes the panel to fit. A press goes to the delegate,
 * then to the handler, then into dismissal, which ends by taking the sheet off its window. Showing
 * adds the sheet to a list shared by the whole program, and dismissing takes it out.
 */
#include "ui/ActionSheet.h"

#include <algorithm>
#include <cmath>

#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

namespace ui {

namespace {
// Sheets in the order they were shown, newest last. The list holds strong references, so a sheet
// on show stays alive even if its caller keeps no pointer to it.
std::vector<std::shared_ptr<ActionSheet>>& shownSheets() {
    static auto* list = new std::vector<std::shared_ptr<ActionSheet>>;  // kept past exit, as views are
    return *list;
}
constexpr float kSheetButtonHeight = 44;
}  // namespace

// The order of the pushes fixes the indexes the delegate will see. With a destructive "Delete",
// others "Save" and "Copy", and "Cancel", they are 0, 1, 2 and 3. Without "Delete", "Save" becomes
// 0 and the destructive index stays -1.
ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::string cancelButtonTitle, std::string destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : View(Screen::main().bounds()), title_(std::move(title)), delegate_(std::move(delegate)) {
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        buttons_.push_back(std::move(destructiveButtonTitle));
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = int(buttons_.size());
        buttons_.push_back(std::move(cancelButtonTitle));
    }
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    dim_ = std::make_shared<View>(bounds());
    dim_->setBackgroundColor(Color::black().withAlpha(0.4f));
    addSubview(dim_);
    panel_ = std::make_shared<View>(Rect{0, 0, bounds().width(), 100});
    panel_->setBackgroundColor(Color::rgb255(30, 30, 30, 0.85f));
    addSubview(panel_);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setBackgroundColor(std::nullopt);
    titleLabel_->setTextColor(Color::white());
    titleLabel_->setFont(Font::system(13));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    titleLabel_->setText(title_);
    panel_->addSubview(titleLabel_);
    // Must come after panel_ is made, since the button views are added to it.
    rebuildButtons();
}

void ActionSheet::setTitle(const std::string& t) {
    title_ = t;
    titleLabel_->setText(t);
    setNeedsLayout();
}

// The new button takes the next free index, even after the cancel button: adding to Save 0, Cancel
// 1 returns 2. Existing indexes don't shift, and layout still draws cancel at the bottom.
int ActionSheet::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    rebuildButtons();
    return int(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[std::size_t(index)] : std::string();
}

// Gives -1 when the sheet has only its special buttons, or none.
int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

// The pointer is borrowed and may dangle after the next rebuild, which drops these views.
Button* ActionSheet::buttonView(int index) const {
    return index >= 0 && index < int(buttonViews_.size()) ? buttonViews_[std::size_t(index)].get() : nullptr;
}

// Replaces every button view, so colours, tags and captured indexes match the current titles and
// special indexes. Position i in buttonViews_ is the view for buttons_[i].
void ActionSheet::rebuildButtons() {
    for (auto& b : buttonViews_) b->removeFromSuperview();
    buttonViews_.clear();
    for (int i = 0; i < int(buttons_.size()); ++i) {
        auto b = Button::make(Button::Type::Custom);
        b->setTitle(buttons_[std::size_t(i)]);
        Color bg = i == destructiveIndex_ ? Color::rgb255(200, 30, 30)
                                          : (i == cancelIndex_ ? Color::darkGray() : Color::white(0.9f));
        b->setBackgroundColor(bg);
        b->setTitleColor(i == destructiveIndex_ || i == cancelIndex_ ? Color::white() : Color::black());
        b->setCornerRadius(8);
        b->setTag(i);
        // Captures a plain this: the sheet owns the button, so a shared pointer here would form a
        // cycle and neither would be freed.
        b->addTarget([this, i](Control&) { pressButton(i); }, TouchUpInside);
        buttonViews_.push_back(b);
        panel_->addSubview(b);
    }
    setNeedsLayout();
}

// Stacks downwards from y = 12, then uses the final y as the panel's height. With no title, two
// ordinary buttons and a cancel button, y goes 12, 64, 116, then 124 for the gap, 176 after cancel
// and 184 at the end. In a sheet 480 high the panel then sits at 296.
void ActionSheet::layoutSubviews() {
    Rect b = bounds();
    dim_->setFrame(b);
    float inner = b.width() - 40;
    float y = 12;
    if (!title_.empty()) {
        Size s = measureText(title_, titleLabel_->font(), {inner, 0}, LineBreakMode::WordWrap);
        titleLabel_->setFrame({20, y, inner, s.height});
        y += s.height + 10;
    } else {
        titleLabel_->setFrame({20, y, inner, 0});
    }
    for (int i = 0; i < int(buttonViews_.size()); ++i) {
        if (i == cancelIndex_) continue;
        buttonViews_[std::size_t(i)]->setFrame({20, y, inner, kSheetButtonHeight});
        y += kSheetButtonHeight + 8;
    }
    // The upper bound matters because the cancel index can be set from outside without a check.
    if (cancelIndex_ >= 0 && cancelIndex_ < int(buttonViews_.size())) {
        y += 8;  // the cancel button stands apart
        buttonViews_[std::size_t(cancelIndex_)]->setFrame({20, y, inner, kSheetButtonHeight});
        y += kSheetButtonHeight + 8;
    }
    y += 8;
    // A layout pass during a slide must leave the panel's frame to the animation, or the panel
    // would jump to its resting place.
    if (!Animation::isAnimating(panel_.get())) panel_->setFrame({0, b.height() - y, b.width(), y});
}

// Does nothing if the sheet is already up. A null view, or one that is in no window, falls back to
// the key window.
void ActionSheet::showInView(View* view) {
    if (visible_) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (auto d = delegate_.lock()) d->willPresentActionSheet(*this);
    visible_ = true;
    shownSheets().push_back(self);
    Window* w = view ? view->window() : nullptr;
    if (!w) w = Window::keyWindow();
    if (w) {
        setFrame(w->bounds());
        w->addOverlay(self);
    }
    // Layout has to run first, because it works out the resting frame. That frame is saved as the
    // end of the slide and the panel is then put just below the bottom edge, for example from y =
    // 296 down to 480.
    layoutIfNeeded();
    Rect end = panel_->frame();
    panel_->setFrame({end.x(), bounds().height(), end.width(), end.height()});
    dim_->setAlpha(0);
    std::weak_ptr<ActionSheet> weak = self;
    auto move = Application::shared().beginMove();
    Animation::animate(kSlideDuration, [&] {
        panel_->setFrame(end);
        dim_->setAlpha(1);
    }, [weak, move](bool) {
        // Ends the move before any early return, so each beginMove gets its end even when the
        // sheet has gone or was dismissed during the slide.
        move->end();
        auto s = weak.lock();
        if (!s || !s->visible_) return;
        if (auto d = s->delegate_.lock()) d->didPresentActionSheet(*s);
    });
}

void ActionSheet::showFromBarButtonItem(const BarButtonItem*, bool) { showInView(nullptr); }

void ActionSheet::showFromRect(const Rect&, View* view, bool) { showInView(view); }

// The index is passed to the delegate as given, without a range check. Without animation, the
// did-dismiss call arrives before this method returns.
void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_) return;
    // Keeps the sheet alive once the list lets go of it below; the finish function carries the
    // same reference through the slide.
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (auto d = delegate_.lock()) d->actionSheetWillDismissWithButtonIndex(*this, index);
    // Cleared before the slide starts, so further presses and dismissals are ignored while the
    // sheet is leaving.
    visible_ = false;
    auto& list = shownSheets();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    auto move = animated ? Application::shared().beginMove() : nullptr;
    auto finish = [self, index, move](bool) {
        if (move) move->end();
        if (Window* w = self->window()) w->removeOverlay(self.get());
        else self->removeFromSuperview();
        if (auto d = self->delegate_.lock()) d->actionSheetDidDismissWithButtonIndex(*self, index);
    };
    if (!animated) {
        finish(true);
        return;
    }
    Rect f = panel_->frame();
    Animation::animate(kSlideDuration, [&] {
        panel_->setFrame({f.x(), bounds().height(), f.width(), f.height()});
        dim_->setAlpha(0);
    }, finish);
}

// A delegate or handler may dismiss the sheet itself. The handler still runs after the delegate,
// and the dismissal at the end then returns at once because visible_ is already false.
void ActionSheet::pressButton(int index) {
    if (!visible_ || index < 0 || index >= int(buttons_.size())) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (auto d = delegate_.lock()) d->actionSheetClickedButtonAtIndex(*this, index);
    if (handler_) handler_(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() { return shownSheets(); }

std::shared_ptr<ActionSheet> ActionSheet::topSheet() { return shownSheets().empty() ? nullptr : shownSheets().back(); }

}  // namespace ui
