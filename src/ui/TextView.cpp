#include "ui/TextView.h"

#include <algorithm>

#include "platform/NotificationCenter.h"
#include "ui/GraphicsContext.h"
#include "ui/Keyboard.h"
#include "ui/TextLayout.h"

namespace ui {

TextView::TextView() : TextView(Rect{}) {}

TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::white());
    updateContentSize();
}

TextView::~TextView() {
    if (isFirstResponder()) forceResignFirstResponder();
    Keyboard::inputEnded(this);
}

void TextView::setText(const std::string& t) {
    text_ = t;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(const Font& f) {
    font_ = f;
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFrame(const Rect& f) {
    ScrollView::setFrame(f);
    updateContentSize();
}

void TextView::setEditable(bool on) {
    editable_ = on;
    if (!on && isFirstResponder()) forceResignFirstResponder();
}

void TextView::setTextViewDelegate(std::weak_ptr<TextViewDelegate> d) {
    delegate_ = d;
    setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

void TextView::updateContentSize() {
    float w = bounds().width() - 2 * kInset;
    Size s = measureText(text_, font_, {std::max(1.0f, w), 0}, LineBreakMode::WordWrap);
    setContentSize({bounds().width(), s.height + 2 * kInset});
}

bool TextView::canResignFirstResponder() const {
    auto d = delegate_.lock();
    return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    editing_ = true;
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);  // before the keyboard's word, as fields
    if (isFirstResponder()) Keyboard::inputBegan(this);
}

void TextView::didResignFirstResponder() {
    editing_ = false;
    Keyboard::inputEnded(this);
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
}

void TextView::touchesEnded(const Touches& t) {
    if (t.empty() || !editable_ || isFirstResponder()) return;
    if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return;
    becomeFirstResponder();
}

bool TextView::replace(TextRange range, const std::string& replacement) {
    std::size_t n = utf8Length(text_);
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    if (auto d = delegate_.lock(); d && !d->textViewShouldChangeTextInRangeReplacementText(*this, range, replacement))
        return false;
    std::size_t from = utf8Offset(text_, range.location);
    std::size_t to = utf8Offset(text_, range.location + range.length);
    text_.replace(from, to - from, replacement);
    updateContentSize();
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidChange(*this);
    platform::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
    return true;
}

void TextView::insertText(const std::string& text) {
    if (editing_) replace({utf8Length(text_), 0}, text);
}

void TextView::deleteBackward() {
    if (editing_ && !text_.empty()) replace({utf8Length(text_) - 1, 1}, "");
}

bool TextView::keyPressed(Key key) {
    if (key != Key::Return || !editing_) return false;
    replace({utf8Length(text_), 0}, "\n");
    return true;
}

void TextView::typeText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i + 1;
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        insertText(text.substr(i, j - i));
        i = j;
    }
}

void TextView::draw(GraphicsContext& ctx, const Rect&) {
    Rect content{kInset, kInset, bounds().width() - 2 * kInset, 0};
    ctx.drawText(text_, content, font_, textColor_, alignment_, LineBreakMode::WordWrap, 0);
}

}  // namespace ui
