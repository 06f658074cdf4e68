#pragma once
// Multi-line text that scrolls, optionally editable (then a tap starts editing, and keys
// edit it through the delegate's checks). While it is edited, an insertion bar stands after the
// text and the view scrolls so that the bar's line stays in sight; once editing ends, it shows
// the text's start again.
#include <memory>
#include <string>
#include <vector>

#include "ui/Font.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"

namespace ui {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& tv) { (void)tv; return true; }
    virtual void textViewDidBeginEditing(TextView& tv) { (void)tv; }
    virtual bool textViewShouldEndEditing(TextView& tv) { (void)tv; return true; }
    virtual void textViewDidEndEditing(TextView& tv) { (void)tv; }
    virtual bool textViewShouldChangeTextInRangeReplacementText(TextView& tv, TextRange range, const std::string& text) {
        (void)tv, (void)range, (void)text;
        return true;
    }
    virtual void textViewDidChange(TextView& tv) { (void)tv; }
};

class TextView : public ScrollView {
public:
    static constexpr const char* kTextDidChangeNotification = "TextViewTextDidChangeNotification";

    TextView();
    explicit TextView(const Rect& frame);
    ~TextView() override;
    std::string className() const override { return "TextView"; }

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    bool isEditing() const { return editing_; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
    void setTextViewDelegate(std::weak_ptr<TextViewDelegate> d);
    std::shared_ptr<TextViewDelegate> textViewDelegate() const { return delegate_.lock(); }
    void typeText(const std::string& text);

    bool canBecomeFirstResponder() const override { return editable_; }
    bool canResignFirstResponder() const override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool keyPressed(Key key) override;
    void touchesEnded(const Touches& t) override;
    void setFrame(const Rect& f) override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;

    static constexpr float kInset = 8;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool replace(TextRange range, const std::string& replacement);
    void updateContentSize();
    // Where the next character goes: after the last line, or on a line of its own after a
    // closing line break.
    std::size_t insertionLine() const;
    Rect insertionBar() const;
    std::string text_;
    std::vector<std::string> lines_;  // the text laid out in the view's width
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true, editing_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
