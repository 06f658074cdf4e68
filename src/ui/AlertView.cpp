#include "ui/AlertView.h"

#include <algorithm>
#include <cmath>

#include "platform/MainLoop.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextLayout.h"
#include "ui/Window.h"

namespace ui {

namespace {
std::vector<std::shared_ptr<AlertView>>& shown() {
    static auto* list = new std::vector<std::shared_ptr<AlertView>>;  // kept past exit, as views are
    return *list;
}
constexpr float kPanelWidth = 284;
constexpr float kButtonHeight = 44;
constexpr float kTitleInset = 12;  // room left around a title on a shared row
constexpr float kWindowMargin = 24;  // kept free above and below the panel (the status bar above)
constexpr float kMinimumMessageRoom = 60;  // a message is never squeezed below about three lines
// Every colour of the alert is opaque: what lies behind it never shows through its words.
const Color kPanelColor = Color::rgb255(28, 48, 96);
const Color kPanelBorderColor = Color::rgb255(209, 214, 224);
const Color kButtonColor = Color::rgb255(62, 79, 120);
}  // namespace

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::string cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Screen::main().bounds()), title_(std::move(title)), message_(std::move(message)),
      delegate_(std::move(delegate)) {
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(std::move(cancelButtonTitle));
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    dim_ = std::make_shared<View>(bounds());
    dim_->setBackgroundColor(Color::black().withAlpha(0.4f));
    addSubview(dim_);
    panel_ = std::make_shared<View>(Rect{0, 0, kPanelWidth, 100});
    panel_->setBackgroundColor(kPanelColor);
    panel_->setCornerRadius(10);
    panel_->setBorderWidth(2);
    panel_->setBorderColor(kPanelBorderColor);
    addSubview(panel_);
    // A message taller than the window has room for scrolls in its place, so that the title and
    // the buttons stay in sight.
    messageScroll_ = std::make_shared<ScrollView>();
    messageScroll_->setBounces(false);
    panel_->addSubview(messageScroll_);
    for (auto* l : {&titleLabel_, &messageLabel_}) {
        *l = std::make_shared<Label>();
        (*l)->setBackgroundColor(std::nullopt);
        (*l)->setTextColor(Color::white());
        (*l)->setTextAlignment(TextAlignment::Center);
        (*l)->setNumberOfLines(0);
        (*l)->setLineBreakMode(LineBreakMode::WordWrap);
    }
    panel_->addSubview(titleLabel_);
    messageScroll_->addSubview(messageLabel_);
    titleLabel_->setFont(Font::bold(17));
    messageLabel_->setFont(Font::system(16));
    titleLabel_->setText(title_);
    messageLabel_->setText(message_);
    rebuildButtons();
}

void AlertView::setTitle(const std::string& t) {
    title_ = t;
    titleLabel_->setText(t);
    setNeedsLayout();
}

void AlertView::setMessage(const std::string& m) {
    message_ = m;
    messageLabel_->setText(m);
    setNeedsLayout();
}

int AlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    rebuildButtons();
    return int(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[std::size_t(index)] : std::string();
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

Button* AlertView::buttonView(int index) const {
    return index >= 0 && index < int(buttonViews_.size()) ? buttonViews_[std::size_t(index)].get() : nullptr;
}

void AlertView::rebuildButtons() {
    for (auto& b : buttonViews_) b->removeFromSuperview();
    buttonViews_.clear();
    for (int i = 0; i < int(buttons_.size()); ++i) {
        auto b = Button::make(Button::Type::Custom);
        b->setTitle(buttons_[std::size_t(i)]);
        b->setBackgroundColor(kButtonColor);
        b->setCornerRadius(6);
        b->setTag(i);
        std::weak_ptr<View> self = weak_from_this();
        b->addTarget([this, i](Control&) { pressButton(i); }, TouchUpInside);
        (void)self;
        buttonViews_.push_back(b);
        panel_->addSubview(b);
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    Rect b = bounds();
    dim_->setFrame(b);
    const float inner = kPanelWidth - 24;
    auto heightOf = [&](const Label& l) {
        return l.text().empty() ? 0.0f : measureText(l.text(), l.font(), {inner, 0}, LineBreakMode::WordWrap).height;
    };
    const float titleHeight = heightOf(*titleLabel_), messageHeight = heightOf(*messageLabel_);
    const int n = int(buttonViews_.size());
    // Two buttons share a row when both titles fit half of it; else they stack like more.
    const float half = (inner - 8) / 2;
    const bool shareRow = n == 2 && std::all_of(buttonViews_.begin(), buttonViews_.end(), [&](const auto& button) {
        const std::string title = button->titleForState(StateNormal);
        return measureText(title, button->titleLabel().font(), {0, 0}, LineBreakMode::Clip, 1).width <= half - kTitleInset;
    });
    const float buttonsHeight = shareRow ? kButtonHeight + 12 : n * (kButtonHeight + 8) + 4;
    auto gapAfter = [](float h) { return h > 0 ? h + 8 : 0.0f; };
    const float fixed = 16 + gapAfter(titleHeight) + (messageHeight > 0 ? 8 : 0) + 4 + buttonsHeight;
    // The message gets what the window leaves it, at least a few lines.
    const float room = std::max(kMinimumMessageRoom, b.height() - 2 * kWindowMargin - fixed);
    const float shownMessage = std::min(messageHeight, room);

    float y = 16;
    titleLabel_->setFrame({12, y, inner, titleHeight});
    y += gapAfter(titleHeight);
    messageScroll_->setFrame({12, y, inner, shownMessage});
    messageLabel_->setFrame({0, 0, inner, messageHeight});
    messageScroll_->setContentSize({inner, messageHeight});
    y += messageHeight > 0 ? shownMessage + 8 : 0;
    y += 4;
    if (shareRow) {
        // The cancel button on the left.
        int left = cancelIndex_ == 1 ? 1 : 0;
        buttonViews_[std::size_t(left)]->setFrame({12, y, half, kButtonHeight});
        buttonViews_[std::size_t(1 - left)]->setFrame({12 + half + 8, y, half, kButtonHeight});
        y += kButtonHeight + 12;
    } else {
        // One per row, the cancel button last.
        for (int i = 0; i < n; ++i) {
            if (i == cancelIndex_) continue;
            buttonViews_[std::size_t(i)]->setFrame({12, y, inner, kButtonHeight});
            y += kButtonHeight + 8;
        }
        if (cancelIndex_ >= 0 && cancelIndex_ < n) {
            buttonViews_[std::size_t(cancelIndex_)]->setFrame({12, y, inner, kButtonHeight});
            y += kButtonHeight + 8;
        }
        y += 4;
    }
    panel_->setFrame({std::floor((b.width() - kPanelWidth) / 2), std::floor((b.height() - y) / 2), kPanelWidth, y});
}

void AlertView::show() {
    if (visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (auto d = delegate_.lock()) d->willPresentAlertView(*this);
    visible_ = true;
    shown().push_back(self);
    if (Window* w = Window::keyWindow()) {
        setFrame(w->bounds());
        w->addOverlay(self);
        fade(true);
    }
    if (auto d = delegate_.lock()) d->didPresentAlertView(*this);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (auto d = delegate_.lock()) d->alertViewWillDismissWithButtonIndex(*this, index);
    visible_ = false;
    auto& list = shown();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    if (window() && animated) fade(false);
    else leaveWindow();
    if (auto d = delegate_.lock()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

void AlertView::leaveWindow() {
    if (Window* w = window()) w->removeOverlay(this);
    else removeFromSuperview();
}

void AlertView::fade(bool in) {
    // As on the phone the alert fades in and out; while it fades the window takes no touch, so
    // a finger tapping again reaches neither a button that has just come under it nor what the
    // alert covered, and the rider sees why.
    if (!Animation::areAnimationsEnabled()) {
        if (in) setAlpha(1);
        else leaveWindow();
        return;
    }
    auto move = Application::shared().beginMove();
    if (in && !Animation::isAnimating(this)) setAlpha(0);
    AnimationOptions options;
    options.beginFromCurrentState = true;  // shown again while it fades out
    std::weak_ptr<View> weak = weak_from_this();
    Animation::animate(kMoveDuration, 0, options, [this, in] { setAlpha(in ? 1 : 0); }, [weak, move, in](bool) {
        move->end();
        auto self = std::static_pointer_cast<AlertView>(weak.lock());
        if (!in && self && !self->visible_) self->leaveWindow();
    });
}

void AlertView::pressButton(int index) {
    if (!visible_ || index < 0 || index >= int(buttons_.size())) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());  // the delegate may drop its reference
    if (auto d = delegate_.lock()) d->alertViewClickedButtonAtIndex(*this, index);
    if (handler_) handler_(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shown(); }

std::shared_ptr<AlertView> AlertView::topAlert() { return shown().empty() ? nullptr : shown().back(); }

}  // namespace ui
