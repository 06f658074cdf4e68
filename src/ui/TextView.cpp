/*
 * Shows and edits wrapped text in a scrolling view, with the insertion bar kept at the end of the
 * text. Typing, deleting and Return all go through one replace step, which asks the delegate,
 * edits the string, lays it out again and then reports the change; setting the text directly skips
 * the delegate and the notification. The wrapped lines are cached, so whatever alters text, font,
 * frame or editing state must recompute them before the bar is placed or anything is drawn.
 */
#include "ui/TextView.h"

#include <algorithm>
#include <cmath>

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

// The one object also serves as the scroll view's delegate. Both references are weak, so the view
// doesn't keep it alive; an expired one leaves the scroll view with none.
void TextView::setTextViewDelegate(std::weak_ptr<TextViewDelegate> d) {
    delegate_ = d;
    setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

void TextView::updateContentSize() {
    // The width is kept at 1 or more because layoutLines takes 0 or less as "no wrapping".
    lines_ = text_.empty() ? std::vector<std::string>{}
                           : layoutLines(text_, font_, std::max(1.0f, bounds().width() - 2 * kInset), 0,
                                         LineBreakMode::WordWrap);
    // While editing, the bar's line is part of the content even before it holds a character.
    const std::size_t lines = editing_ ? std::max(lines_.size(), insertionLine() + 1) : lines_.size();
    const float height = std::ceil(TextMeasurer::current().lineHeight(font_) * float(lines));
    setContentSize({bounds().width(), height + 2 * kInset});
    // Needs the new lines_ and content size, so it comes last; the bar is widened by the inset
    // above and below to keep that margin in sight.
    if (editing_) scrollRectToVisible(insertionBar().insetBy(0, -kInset), false);
}

std::size_t TextView::insertionLine() const {
    if (!text_.empty() && text_.back() == '\n') return lines_.size();
    return lines_.empty() ? 0 : lines_.size() - 1;
}

Rect TextView::insertionBar() const {
    const TextMeasurer& m = TextMeasurer::current();
    const std::size_t at = insertionLine();
    const float w = bounds().width() - 2 * kInset;
    const float used = at < lines_.size() ? m.width(lines_[at], font_) : 0;
    float x = kInset + used;
    // With w 100 and used 40, centring adds 30 and right alignment 60, which puts the bar where
    // the drawn text ends.
    if (alignment_ == TextAlignment::Center) x += (w - used) / 2;
    else if (alignment_ == TextAlignment::Right) x += w - used;
    const float lh = m.lineHeight(font_);
    x = std::max(kInset, std::min(std::ceil(x), kInset + w));
    return {x, kInset + lh * float(at), TextField::kInsertionBarWidth, lh};
}

bool TextView::canResignFirstResponder() const {
    auto d = delegate_.lock();
    return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    editing_ = true;
    updateContentSize();
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);  // before the keyboard's word, as fields
    // Asked again because the delegate may have ended editing in the call just before.
    if (isFirstResponder()) Keyboard::inputBegan(this);
}

void TextView::didResignFirstResponder() {
    // Cleared first, so that the layout drops the bar's extra line and doesn't scroll to it.
    editing_ = false;
    updateContentSize();
    setContentOffset(minimumContentOffset());
    setNeedsDisplay();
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
    // Location is clamped before length so the subtraction can't wrap below zero. In a text of 5
    // code points, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}, an append.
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
    // The key counts as handled even when the delegate refuses the line break.
    return true;
}

// Inserts one code point at a time, so the delegate is asked about each and may refuse some.
void TextView::typeText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i + 1;
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        insertText(text.substr(i, j - i));
        i = j;
    }
}

void TextView::draw(GraphicsContext& ctx, const Rect& rect) {
    const TextMeasurer& m = TextMeasurer::current();
    const float lh = m.lineHeight(font_), w = bounds().width() - 2 * kInset;
    // Only the lines in sight.
    std::size_t first = 0, last = lines_.size();
    if (lh > 0) {
        first = std::size_t(std::max(0.0f, std::floor((rect.y() - kInset) / lh)));
        last = std::min(last, std::size_t(std::max(0.0f, std::ceil((rect.maxY() - kInset) / lh))));
    }
    for (std::size_t i = first; i < last; ++i) {
        float x = kInset;
        if (alignment_ == TextAlignment::Center || alignment_ == TextAlignment::Right) {
            const float used = m.width(lines_[i], font_);
            x += alignment_ == TextAlignment::Center ? (w - used) / 2 : w - used;
        }
        ctx.drawText(lines_[i], Point{x, kInset + lh * float(i)}, font_, textColor_);
    }
    if (editing_) {
        ctx.setFillColor(textColor_);
        ctx.fillRect(insertionBar());
    }
}

}  // namespace ui
