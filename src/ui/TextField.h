#pragma once
// A one-line editable text. A tap makes it first responder (the keyboard shows); keys edit it
// through the delegate's checks; Return asks the delegate and ends editing on exit.
#include <memory>
#include <optional>
#include <string>

#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/TextMeasurer.h"

namespace ui {

class TextField;

// A range of characters (code points), as the delegate sees edits.
struct TextRange {
    std::size_t location = 0, length = 0;
    bool operator==(const TextRange&) const = default;
};

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& tf) { (void)tf; return true; }
    virtual void textFieldDidBeginEditing(TextField& tf) { (void)tf; }
    virtual bool textFieldShouldEndEditing(TextField& tf) { (void)tf; return true; }
    virtual void textFieldDidEndEditing(TextField& tf) { (void)tf; }
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(TextField& tf, TextRange range,
                                                                          const std::string& replacement) {
        (void)tf, (void)range, (void)replacement;
        return true;
    }
    virtual bool textFieldShouldClear(TextField& tf) { (void)tf; return true; }
    virtual bool textFieldShouldReturn(TextField& tf) { (void)tf; return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
                          EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class AutocorrectionType { Default, No, Yes };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

class TextField : public Control {
public:
    static constexpr const char* kTextDidChangeNotification = "TextFieldTextDidChangeNotification";
    // The insertion bar drawn where typing goes while the field is edited, in the text's colour.
    static constexpr float kInsertionBarWidth = 2;

    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return text_; }
    void setText(const std::string& t);  // in code: no delegate, no events
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p) { placeholder_ = p; setNeedsDisplay(); }
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f; setNeedsDisplay(); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; setNeedsDisplay(); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle b) { border_ = b; setNeedsDisplay(); }
    const Image& background() const { return background_; }
    void setBackground(const Image& i) { background_ = i; setNeedsDisplay(); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { secure_ = on; setNeedsDisplay(); }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
    AutocapitalizationType autocapitalizationType() const { return autocap_; }
    void setAutocapitalizationType(AutocapitalizationType a) { autocap_ = a; }
    AutocorrectionType autocorrectionType() const { return autocorrect_; }
    void setAutocorrectionType(AutocorrectionType a) { autocorrect_ = a; }
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; setNeedsLayout(); }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool on) { adjusts_ = on; setNeedsDisplay(); }
    float minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(float s) { minimumFontSize_ = s; setNeedsDisplay(); }
    const std::shared_ptr<View>& leftView() const { return left_; }
    void setLeftView(std::shared_ptr<View> v);
    TextFieldViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(TextFieldViewMode m) { leftMode_ = m; setNeedsLayout(); }
    const std::shared_ptr<View>& rightView() const { return right_; }
    void setRightView(std::shared_ptr<View> v);
    TextFieldViewMode rightViewMode() const { return rightMode_; }
    void setRightViewMode(TextFieldViewMode m) { rightMode_ = m; setNeedsLayout(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    bool isEditing() const { return editing_; }

    // What is drawn: the text (dots when secure) or, when empty, the placeholder. While the field
    // is edited, its end is in sight (the text scrolled back as far as it must) with the insertion
    // bar after it; once editing ends, its start.
    std::string displayText() const;
    Rect textRect() const;
    // Ends editing of this field (or of any first responder inside a view).
    bool endEditing(bool force);
    // Typing: each character goes through the delegate like a key press.
    void typeText(const std::string& text);
    // What the clear button does.
    void clearText();
    // Marks the whole text: the next character replaces it, Backspace removes it, an arrow
    // key or the end of editing unmarks it.
    void selectAll();
    bool isAllSelected() const { return allSelected_; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool canResignFirstResponder() const override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool keyPressed(Key key) override;
    void layoutSubviews() override;
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    AccessibilityRole accessibilityRole() const override { return AccessibilityRole::TextField; }
    // The text typed, but never a secret one.
    std::string accessibilityValue() const override { return secure_ ? std::string() : text_; }

protected:
    std::string defaultAccessibilityLabel() const override { return placeholder_; }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void endTrackingWithTouch(const Touch& touch) override;
    std::string describeExtra() const override { return "\"" + text_ + "\""; }

private:
    bool replace(TextRange range, const std::string& replacement);
    bool showsView(TextFieldViewMode m) const;
    std::string text_, placeholder_;
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle border_ = TextBorderStyle::None;
    Image background_;
    bool secure_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    AutocapitalizationType autocap_ = AutocapitalizationType::None;
    AutocorrectionType autocorrect_ = AutocorrectionType::Default;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    bool clearsOnBegin_ = false, adjusts_ = false;
    float minimumFontSize_ = 0;
    std::shared_ptr<View> left_, right_;
    TextFieldViewMode leftMode_ = TextFieldViewMode::Never, rightMode_ = TextFieldViewMode::Never;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
    bool allSelected_ = false;
};

// Code points of UTF-8 text: how many, and the byte offset of the n-th.
std::size_t utf8Offset(const std::string& text, std::size_t codePoint);

}  // namespace ui
