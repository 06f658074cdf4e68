#include "ui/SearchBar.h"

#include "ui/GraphicsContext.h"

namespace ui {

struct SearchBar::FieldDelegate : TextFieldDelegate {
    SearchBar* bar = nullptr;
    std::shared_ptr<SearchBarDelegate> d() const { return bar->delegate_.lock(); }
    bool textFieldShouldBeginEditing(TextField&) override { return !d() || d()->searchBarShouldBeginEditing(*bar); }
    void textFieldDidBeginEditing(TextField&) override {
        if (auto x = d()) x->searchBarTextDidBeginEditing(*bar);
    }
    bool textFieldShouldEndEditing(TextField&) override { return !d() || d()->searchBarShouldEndEditing(*bar); }
    void textFieldDidEndEditing(TextField&) override {
        if (auto x = d()) x->searchBarTextDidEndEditing(*bar);
    }
    bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, TextRange r, const std::string& t) override {
        return !d() || d()->searchBarShouldChangeTextInRangeReplacementText(*bar, r, t);
    }
    bool textFieldShouldReturn(TextField&) override {
        bar->pressSearch();
        return true;
    }
};

SearchBar::SearchBar() : SearchBar(Rect{0, 0, 320, 44}) {}

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    fieldDelegate_ = std::make_shared<FieldDelegate>();
    fieldDelegate_->bar = this;
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(Font::system(14));
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setDelegate(fieldDelegate_);
    field_->addTarget([this](Control&) {
        if (auto x = delegate_.lock()) x->searchBarTextDidChange(*this, field_->text());
    }, EditingChanged);
    addSubview(field_);
    cancel_ = Button::make(Button::Type::Custom);
    cancel_->setTitle("Cancel");
    cancel_->titleLabel().setFont(Font::bold(12));
    cancel_->setBackgroundColor(Color::white(1, 0.2f));
    cancel_->setCornerRadius(5);
    cancel_->addTarget([this](Control&) {
        if (auto x = delegate_.lock()) x->searchBarCancelButtonClicked(*this);
    }, TouchUpInside);
    scope_ = std::make_shared<SegmentedControl>();
    scope_->addTarget([this](Control&) {
        if (auto x = delegate_.lock()) x->searchBarSelectedScopeButtonIndexDidChange(*this, scope_->selectedSegmentIndex());
    }, ValueChanged);
    promptLabel_ = std::make_shared<Label>();
    promptLabel_->setBackgroundColor(std::nullopt);
    promptLabel_->setFont(Font::system(13));
    promptLabel_->setTextAlignment(TextAlignment::Center);
}

void SearchBar::setPrompt(const std::string& p) {
    prompt_ = p;
    promptLabel_->setText(p);
    if (p.empty()) promptLabel_->removeFromSuperview();
    else if (!promptLabel_->superview()) addSubview(promptLabel_);
    setNeedsLayout();
}

void SearchBar::setShowsCancelButton(bool on, bool) {
    showsCancel_ = on;
    if (on && !cancel_->superview()) addSubview(cancel_);
    if (!on) cancel_->removeFromSuperview();
    setNeedsLayout();
}

void SearchBar::setShowsScopeBar(bool on) {
    showsScope_ = on;
    if (on && !scope_->superview()) addSubview(scope_);
    if (!on) scope_->removeFromSuperview();
    setNeedsLayout();
}

void SearchBar::setScopeButtonTitles(std::vector<std::string> titles) {
    scopeTitles_ = std::move(titles);
    scope_->removeAllSegments();
    for (std::size_t i = 0; i < scopeTitles_.size(); ++i) scope_->insertSegmentWithTitle(scopeTitles_[i], int(i));
    if (!scopeTitles_.empty()) scope_->setSelectedSegmentIndex(0);
}

void SearchBar::pressSearch() {
    if (auto x = delegate_.lock()) x->searchBarSearchButtonClicked(*this);
}

Size SearchBar::sizeThatFits(Size size) const {
    float h = 44 + (prompt_.empty() ? 0 : 30) + (showsScope_ ? 44 : 0);
    return {size.width > 0 ? size.width : 320, h};
}

void SearchBar::layoutSubviews() {
    float w = bounds().width();
    float y = 0;
    if (!prompt_.empty()) {
        promptLabel_->setFrame({0, 5, w, 20});
        y = 30;
    }
    float right = w - 7;
    if (showsCancel_) {
        cancel_->setFrame({w - 5 - 60, y + 7, 60, 30});
        right = w - 5 - 60 - 6;
    }
    field_->setFrame({7, y + 7, right - 7, 30});
    if (showsScope_) scope_->setFrame({7, y + 44 + 7, w - 14, 30});
}

void SearchBar::draw(GraphicsContext& ctx, const Rect& b) {
    if (backgroundSet_) {
        if (!background_.isNull()) ctx.drawImage(background_, b);
        return;
    }
    Color base = tint_ ? *tint_ : (style_ == Style::Default ? Color::rgb255(176, 188, 205) : Color::black());
    ctx.save();
    ctx.clipToRect(b);
    ctx.drawLinearGradient(Gradient::twoColors(Color{base.r + (1 - base.r) * 0.3f, base.g + (1 - base.g) * 0.3f,
                                                     base.b + (1 - base.b) * 0.3f, base.a},
                                               base),
                           {0, b.y()}, {0, b.maxY()});
    ctx.restore();
}

}  // namespace ui
