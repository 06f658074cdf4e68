#pragma once
// A search field with an optional prompt, cancel button and scope buttons; it tells its
// delegate what happens to the text and buttons.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/SegmentedControl.h"
#include "ui/TextField.h"

namespace ui {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& sb) { (void)sb; return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& sb) { (void)sb; }
    virtual bool searchBarShouldEndEditing(SearchBar& sb) { (void)sb; return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& sb) { (void)sb; }
    virtual void searchBarTextDidChange(SearchBar& sb, const std::string& text) { (void)sb, (void)text; }
    virtual bool searchBarShouldChangeTextInRangeReplacementText(SearchBar& sb, TextRange r, const std::string& t) {
        (void)sb, (void)r, (void)t;
        return true;
    }
    virtual void searchBarSearchButtonClicked(SearchBar& sb) { (void)sb; }
    virtual void searchBarCancelButtonClicked(SearchBar& sb) { (void)sb; }
    virtual void searchBarSelectedScopeButtonIndexDidChange(SearchBar& sb, int index) { (void)sb, (void)index; }
};

class SearchBar : public View {
public:
    enum class Style { Default, Black, BlackTranslucent };
    SearchBar();
    explicit SearchBar(const Rect& frame);
    std::string className() const override { return "SearchBar"; }

    std::string text() const { return field_->text(); }
    void setText(const std::string& t) { field_->setText(t); }
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(const std::string& p);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool on, bool animated = false);
    bool showsScopeBar() const { return showsScope_; }
    void setShowsScopeBar(bool on);
    const std::vector<std::string>& scopeButtonTitles() const { return scopeTitles_; }
    void setScopeButtonTitles(std::vector<std::string> titles);
    int selectedScopeButtonIndex() const { return scope_->selectedSegmentIndex(); }
    void setSelectedScopeButtonIndex(int i) { scope_->setSelectedSegmentIndex(i); }
    Style barStyle() const { return style_; }
    void setBarStyle(Style s) { style_ = s; setNeedsDisplay(); }
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> c) { tint_ = c; setNeedsDisplay(); }
    const Image& backgroundImage() const { return background_; }
    // Once set, the image alone is the background: an empty one leaves the bar clear.
    void setBackgroundImage(const Image& i) { background_ = i; backgroundSet_ = true; setNeedsDisplay(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }

    TextField& textField() { return *field_; }
    Button* cancelButton() const { return showsCancel_ ? cancel_.get() : nullptr; }
    SegmentedControl& scopeBar() { return *scope_; }
    // The search key on the keyboard.
    void pressSearch();

    bool becomeFirstResponder() { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() { return field_->resignFirstResponder(); }
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    struct FieldDelegate;
    std::shared_ptr<FieldDelegate> fieldDelegate_;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<SegmentedControl> scope_;
    std::shared_ptr<Label> promptLabel_;
    std::string prompt_;
    bool showsCancel_ = false, showsScope_ = false;
    std::vector<std::string> scopeTitles_;
    Style style_ = Style::Default;
    std::optional<Color> tint_;
    Image background_;
    bool backgroundSet_ = false;
    std::weak_ptr<SearchBarDelegate> delegate_;
};

}  // namespace ui
