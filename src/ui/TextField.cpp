/*
 * Edits and paints one line of UTF-8 text. Typed characters and Backspace become code point ranges
 * handed to replace(), which asks the delegate, converts the range to bytes and announces the
 * change. There is no caret position: typing goes at the end or, while allSelected_ is set, over
 * the whole text. The first responder callbacks switch editing_, which decides whether keys are
 * taken, which side views show and which end of a long text is drawn. The delegate is held weakly
 * and locked at each use; with none alive, the field behaves as if every question were answered
 * yes.
 */
#include "ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/NotificationCenter.h"
#include "ui/GraphicsContext.h"
#include "ui/Keyboard.h"
#include "ui/TextLayout.h"

namespace ui {

// Counts lead bytes, skipping continuation bytes (10xxxxxx). In "aéb" the é takes bytes 1 and 2,
// so code point 2 is at byte 3. An index at or past the end gives text.size(), which lets a
// range's end be converted too.
std::size_t utf8Offset(const std::string& text, std::size_t codePoint) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (n == codePoint) return i;
        ++n;
    }
    return text.size();
}

TextField::TextField() : TextField(Rect{}) {}

TextField::TextField(const Rect& frame) : Control(frame) {
    // With no border, or outside the rounded corners, draw() leaves pixels unpainted, so what lies
    // behind must show through.
    setOpaque(false);
    setContentVerticalAlignment(ContentVerticalAlignment::Center);
}

TextField::~TextField() {
    if (isFirstResponder()) {
        forceResignFirstResponder();
    }
    Keyboard::inputEnded(this);
}

void TextField::setText(const std::string& t) {
    text_ = t;
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> v) {
    // The old view must leave the hierarchy before the pointer is replaced, or it would stay on as
    // a subview. Passing null just removes it.
    if (left_) left_->removeFromSuperview();
    left_ = std::move(v);
    if (left_) addSubview(left_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> v) {
    if (right_) right_->removeFromSuperview();
    right_ = std::move(v);
    if (right_) addSubview(right_);
    setNeedsLayout();
}

std::string TextField::displayText() const {
    if (text_.empty()) return placeholder_;
    if (!secure_) return text_;
    std::string dots;
    // One dot for each code point, not each byte. A dot is three bytes long, so byte offsets into
    // this string don't fit text_.
    for (std::size_t i = 0; i < utf8Length(text_); ++i) dots += "\xE2\x97\x8F";
    return dots;
}

bool TextField::showsView(TextFieldViewMode m) const {
    switch (m) {
    case TextFieldViewMode::Never: return false;
    case TextFieldViewMode::WhileEditing: return editing_;
    case TextFieldViewMode::UnlessEditing: return !editing_;
    case TextFieldViewMode::Always: return true;
    }
    return false;
}

// Side views take room only while their mode shows them. With bounds 200 wide, a border, a left
// view of 30 and a right one of 20: x goes from 7 to 30, the width becomes 200 - 7 - 30 = 163,
// then 143.
Rect TextField::textRect() const {
    Rect b = bounds();
    float inset = border_ == TextBorderStyle::None ? 0 : 7;
    Rect r = b.insetBy(inset, 0);
    if (left_ && showsView(leftMode_)) {
        float w = left_->frame().width();
        r.origin.x = std::max(r.x(), w);
        r.size.width = b.maxX() - inset - r.x();
    }
    if (right_ && showsView(rightMode_)) r.size.width -= right_->frame().width();
    r.size.width = std::max(0.0f, r.size.width);
    return r;
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (left_) {
        // Visibility is applied here, so a change of editing_ has to be followed by
        // setNeedsLayout().
        left_->setHidden(!showsView(leftMode_));
        Rect f = left_->frame();
        left_->setFrame({0, std::floor((b.height() - f.height()) / 2), f.width(), f.height()});
    }
    if (right_) {
        right_->setHidden(!showsView(rightMode_));
        Rect f = right_->frame();
        right_->setFrame({b.maxX() - f.width(), std::floor((b.height() - f.height()) / 2), f.width(), f.height()});
    }
}

bool TextField::canResignFirstResponder() const {
    auto d = delegate_.lock();
    return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    // Set before the delegate and the targets are called, so that they already see the field as
    // editing.
    editing_ = true;
    if (clearsOnBegin_) text_.clear();
    // The delegate knows the field being edited before the keyboard says it comes, so that a
    // screen making room for it can bring that field into sight.
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    if (isFirstResponder()) Keyboard::inputBegan(this);  // unless the delegate ended the editing
    sendActionsForControlEvents(EditingDidBegin);
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::didResignFirstResponder() {
    editing_ = false;
    allSelected_ = false;
    Keyboard::inputEnded(this);
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(EditingDidEnd);
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::endTrackingWithTouch(const Touch& touch) {
    // A touch that ends outside the field doesn't start editing, and a tap during editing doesn't
    // ask the delegate again.
    if (!bounds().contains(touch.locationIn(this)) || isFirstResponder()) return;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return;
    becomeFirstResponder();
}

bool TextField::endEditing(bool force) { return View::endEditing(force); }

bool TextField::replace(TextRange range, const std::string& replacement) {
    std::size_t n = utf8Length(text_);
    // The location is clamped first so that n - location can't wrap below zero. In "abc", {5, 2}
    // becomes {3, 0}, an append, and {1, 9} becomes {1, 2}.
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    if (auto d = delegate_.lock();
        d && !d->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, replacement))
        return false;
    // Converted after the delegate has answered, so the offsets match the text as it stands now.
    std::size_t from = utf8Offset(text_, range.location);
    std::size_t to = utf8Offset(text_, range.location + range.length);
    text_.replace(from, to - from, replacement);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    platform::NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this);
    return true;
}

void TextField::insertText(const std::string& text) {
    if (!editing_) return;
    if (allSelected_) {
        allSelected_ = false;
        replace({0, utf8Length(text_)}, text);
        return;
    }
    replace({utf8Length(text_), 0}, text);
}

void TextField::deleteBackward() {
    // The empty check also keeps the length minus one below from wrapping around.
    if (!editing_ || text_.empty()) return;
    if (allSelected_) {
        allSelected_ = false;
        replace({0, utf8Length(text_)}, "");
        return;
    }
    // Removes the last code point: "aé" gives the range {1, 1}, which is two bytes.
    replace({utf8Length(text_) - 1, 1}, "");
}

void TextField::selectAll() {
    if (!editing_ || text_.empty()) return;
    allSelected_ = true;
    setNeedsDisplay();
}

void TextField::typeText(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i + 1;
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        std::string ch = text.substr(i, j - i);
        // If Return ends the editing, insertText() ignores the characters that follow it.
        if (ch == "\n") keyPressed(Key::Return);
        else insertText(ch);
        i = j;
    }
}

void TextField::clearText() {
    if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(*this)) return;
    text_.clear();
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
}

bool TextField::keyPressed(Key key) {
    if (!editing_) return false;
    if (key == Key::SelectAll) {
        selectAll();
        return true;
    }
    if (key == Key::Left || key == Key::Right) {
        // With no caret to move, an arrow key just drops the mark, but it still counts as handled.
        if (allSelected_) setNeedsDisplay();
        allSelected_ = false;
        return true;
    }
    if (key != Key::Return) return false;
    bool go = true;
    if (auto d = delegate_.lock()) go = d->textFieldShouldReturn(*this);
    // Without a target for this event, Return leaves the field editing even when the delegate
    // agrees.
    if (go && targetCount(EditingDidEndOnExit) > 0) {
        sendActionsForControlEvents(EditingDidEndOnExit);
        resignFirstResponder();
    }
    return true;
}

void TextField::draw(GraphicsContext& ctx, const Rect& b) {
    if (!background_.isNull()) {
        ctx.drawImage(background_, b);
    } else if (border_ == TextBorderStyle::RoundedRect) {
        ctx.setFillColor(Color::white());
        ctx.fill(Path::roundedRect(b.insetBy(0.5f, 0.5f), 7), FillRule::Winding);
        ctx.setStrokeColor(Color::lightGray());
        ctx.stroke(Path::roundedRect(b.insetBy(0.5f, 0.5f), 7));
    } else if (border_ == TextBorderStyle::Line || border_ == TextBorderStyle::Bezel) {
        ctx.setStrokeColor(Color::darkGray());
        ctx.strokeRect(b.insetBy(0.5f, 0.5f));
    }
    const TextMeasurer& m = TextMeasurer::current();
    const Rect r = textRect();
    const std::string shown = displayText();
    // While editing, the bar keeps its room at the end of the text.
    const float room = editing_ ? std::max(0.0f, r.width() - kInsertionBarWidth) : r.width();
    Font f = font_;
    // The placeholder is never shrunk. A minimum of 0 passes the font's own size as the lower
    // limit.
    if (adjusts_ && !text_.empty()) f = f.withSize(fittingFontSize(shown, f, room, minimumFontSize_ > 0 ? minimumFontSize_ : f.size()));
    const float lh = m.lineHeight(f);
    const Rect line{r.x(), std::floor(r.midY() - lh / 2), r.width(), lh};
    const Color color = text_.empty() ? Color::white(0.7f) : textColor_;
    // Both ways out below must restore the context, or the clip would stay in force for later
    // drawing.
    ctx.save();
    ctx.clipToRect(r);
    if (!editing_ || text_.empty()) {
        // The start of the text, or the placeholder with the bar before it.
        ctx.drawText(shown, line, f, color, alignment_, LineBreakMode::Clip, 1);
        if (editing_) {
            // The bar stands where the first typed character will go: in a field 100 wide the room
            // is 98, so centred text puts it at 49.
            float x = r.x();
            if (alignment_ == TextAlignment::Center) x += std::floor(room / 2);
            else if (alignment_ == TextAlignment::Right) x += room;
            ctx.setFillColor(textColor_);
            ctx.fillRect({x, line.y(), kInsertionBarWidth, lh});
        }
        ctx.restore();
        return;
    }
    // The end of the text, where the next character goes. Text longer than the room is drawn from
    // the character cut by the field's edge on, so that only about a field's width is measured.
    std::size_t from = tailThatFits(shown, f, room, m);
    // Steps back one whole character, past its continuation bytes, to include the one that is
    // partly cut off. With secure dots, offset 6 moves to 3.
    if (from > 0) {
        do --from;
        while (from > 0 && (static_cast<unsigned char>(shown[from]) & 0xC0) == 0x80);
    }
    const std::string tail = shown.substr(from);
    const float w = m.width(tail, f);
    // Puts the end of the tail at the end of the room. With a room of 98 and a tail of 105, it
    // starts 7 before the text area and the clip hides that part. Alignment matters only when the
    // whole text fits.
    float x = r.x() + room - w;
    if (from == 0 && w <= room) {
        x = r.x();
        if (alignment_ == TextAlignment::Center) x += std::floor((room - w) / 2);
        else if (alignment_ == TextAlignment::Right) x += room - w;
    }
    if (allSelected_) {
        // The marked text on the usual selection tint, where the text is drawn; no bar.
        ctx.setFillColor(Color::rgb255(180, 213, 254));
        ctx.fillRect({x, line.y(), w, line.height()});
    }
    ctx.drawText(tail, Point{x, line.y()}, f, color);
    if (!allSelected_) {
        ctx.setFillColor(textColor_);
        // Rounding up keeps the bar off the last character, and the limit keeps it inside the clip
        // when the text fills the room.
        ctx.fillRect({std::min(std::ceil(x + w), r.x() + room), line.y(), kInsertionBarWidth, lh});
    }
    ctx.restore();
}

}  // namespace ui
