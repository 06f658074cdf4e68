/*
 * Lays out, draws and turns wheels whose counts, sizes and titles come from a weakly held data
 * source and delegate. Reloading caches the row count, width, row height and selection of a
 * component, while titles are asked for again at each draw. Releasing a finger, pressing up or
 * down and turning the mouse wheel end in userSelectRow, which clamps through selectRowInComponent
 * and then tells the delegate. A drag in progress calls selectRowInComponent alone, so the
 * delegate hears of the row at the release and not of those passed on the way.
 */
#include "ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"

namespace ui {

namespace {
constexpr float kSideMargin = 9;
constexpr float kGap = 4;
}  // namespace

PickerView::PickerView() : PickerView(Rect{0, 0, 320, kHeight}) {}

PickerView::PickerView(const Rect& frame) : View(Rect{frame.x(), frame.y(), frame.width(), kHeight}) {
    setBackgroundColor(Color::white(0.2f));
}

void PickerView::setFrame(const Rect& f) { View::setFrame({f.x(), f.y(), f.width(), kHeight}); }

// Selections survive by index: the old row is copied in before reloadComponent clamps it to the
// new count, so row 7 of a wheel that shrinks to 5 rows becomes row 4. Without a data source no
// component remains.
void PickerView::reloadAllComponents() {
    auto ds = dataSource_.lock();
    int n = ds ? std::max(0, ds->numberOfComponentsInPickerView(*this)) : 0;
    std::vector<Component> old = std::move(components_);
    // Sized in full before the loop, since reloadComponent ignores an index outside components_.
    components_.assign(std::size_t(n), {});
    for (int c = 0; c < n; ++c) {
        if (std::size_t(c) < old.size()) components_[std::size_t(c)].selected = old[std::size_t(c)].selected;
        reloadComponent(c);
    }
    setNeedsDisplay();
}

void PickerView::reloadComponent(int c) {
    if (c < 0 || c >= int(components_.size())) return;
    auto ds = dataSource_.lock();
    auto d = delegate_.lock();
    Component& comp = components_[std::size_t(c)];
    comp.rows = ds ? std::max(0, ds->pickerViewNumberOfRowsInComponent(*this, c)) : 0;
    float w = d ? d->pickerViewWidthForComponent(*this, c) : -1;
    float h = d ? d->pickerViewRowHeightForComponent(*this, c) : -1;
    comp.width = w;  // negative: shares what is left
    // Zero must not get through either: dragging, tapping and drawing divide by rowHeight.
    comp.rowHeight = h > 0 ? h : kDefaultRowHeight;
    comp.selected = comp.rows > 0 ? std::clamp(comp.selected, 0, comp.rows - 1) : 0;
    setNeedsDisplay();
}

int PickerView::numberOfRowsInComponent(int c) const {
    return c >= 0 && c < int(components_.size()) ? components_[std::size_t(c)].rows : 0;
}

// Components of negative width split what the fixed ones, gaps and margins leave. With a width of
// 320, one wheel fixed at 100 and one flexible, inner is 320 - 18 - 4 = 298 and the share 198; the
// total of 302 puts the first wheel at x = 9 and the second at 9 + 100 + 4 = 113.
Rect PickerView::rectForComponent(int c) const {
    if (c < 0 || c >= int(components_.size())) return {};
    float fixed = 0;
    int flexible = 0;
    for (auto& comp : components_) {
        if (comp.width >= 0) fixed += comp.width;
        else ++flexible;
    }
    float inner = bounds().width() - 2 * kSideMargin - kGap * float(components_.size() - 1);
    // When the fixed widths already use up the space, flexible wheels get width 0 instead of a
    // negative one.
    float share = flexible ? std::max(0.0f, (inner - fixed) / float(flexible)) : 0;
    auto widthOf = [&](const Component& comp) { return comp.width >= 0 ? comp.width : share; };
    float total = 0;
    for (auto& comp : components_) total += widthOf(comp);
    total += kGap * float(components_.size() - 1);
    float x = std::floor((bounds().width() - total) / 2);  // the wheels stand centred
    for (int k = 0; k < c; ++k) x += widthOf(components_[std::size_t(k)]) + kGap;
    return {x, 0, widthOf(components_[std::size_t(c)]), bounds().height()};
}

Size PickerView::rowSizeForComponent(int c) const {
    if (c < 0 || c >= int(components_.size())) return {};
    return {rectForComponent(c).width(), components_[std::size_t(c)].rowHeight};
}

void PickerView::selectRowInComponent(int row, int c, bool) {
    if (c < 0 || c >= int(components_.size())) return;
    Component& comp = components_[std::size_t(c)];
    comp.selected = comp.rows > 0 ? std::clamp(row, 0, comp.rows - 1) : 0;
    setNeedsDisplay();
}

int PickerView::selectedRowInComponent(int c) const {
    if (c < 0 || c >= int(components_.size()) || components_[std::size_t(c)].rows == 0) return -1;
    return components_[std::size_t(c)].selected;
}

std::string PickerView::titleForRow(int row, int c) const {
    auto d = delegate_.lock();
    return d ? d->pickerViewTitleForRowForComponent(const_cast<PickerView&>(*this), row, c) : std::string();
}

void PickerView::setFixedLabel(const std::string& text, int c, const std::string& widestTitle) {
    // Kept by index apart from components_, so a label outlives a reload and may be set before its
    // component exists.
    fixedLabels_[c] = {text, widestTitle};
    setNeedsDisplay();
}

std::string PickerView::fixedLabel(int c) const {
    auto it = fixedLabels_.find(c);
    return it == fixedLabels_.end() ? std::string() : it->second.first;
}

void PickerView::userSelectRow(int row, int c) {
    if (c < 0 || c >= int(components_.size()) || components_[std::size_t(c)].rows == 0) return;
    selectRowInComponent(row, c);
    // Reports the row after clamping, not the one asked for, and does so even when the selection
    // stayed the same.
    if (auto d = delegate_.lock()) d->pickerViewDidSelectRowInComponent(*this, components_[std::size_t(c)].selected, c);
}

// Points in the gaps or outside the wheels belong to no component and give -1.
int PickerView::componentAt(Point p) const {
    for (int c = 0; c < int(components_.size()); ++c)
        if (rectForComponent(c).contains(p)) return c;
    return -1;
}

void PickerView::touchesBegan(const Touches& t) {
    if (t.empty()) return;
    dragStart_ = t.front().locationIn(this);
    dragComponent_ = componentAt(dragStart_);
    // A touch beside the wheels gives component -1 and hence row -1, as does a wheel without rows;
    // the move and end handlers return early on either.
    dragStartRow_ = selectedRowInComponent(dragComponent_);
    dragged_ = false;
}

void PickerView::touchesMoved(const Touches& t) {
    if (t.empty() || dragComponent_ < 0 || dragStartRow_ < 0) return;
    Point p = t.front().locationIn(this);
    float h = components_[std::size_t(dragComponent_)].rowHeight;
    // Counted from the start of the drag, not from the last move, so rounding errors do not add
    // up. A finger going up from y 150 to 100 on rows of 44 gives 50 / 44, rounded to 1 row
    // further.
    int delta = int(std::lround((dragStart_.y - p.y) / h));
    // Stays set even if the finger returns to its start, so that such a release is not taken for a
    // tap.
    if (delta != 0) dragged_ = true;
    selectRowInComponent(dragStartRow_ + delta, dragComponent_);
}

void PickerView::touchesEnded(const Touches& t) {
    if (t.empty() || dragComponent_ < 0 || dragStartRow_ < 0) return;
    int c = dragComponent_;
    dragComponent_ = -1;
    int row = selectedRowInComponent(c);
    if (!dragged_) {
        // A tap on a row above or below the middle turns the wheel to it.
        Point p = t.front().locationIn(this);
        float h = components_[std::size_t(c)].rowHeight;
        // With the middle at 108 and rows of 44, a tap at 160 gives 52 / 44, rounded to 1: the row
        // just below. A tap in the middle gives 0.
        row += int(std::lround((p.y - bounds().midY()) / h));
    }
    focused_ = c;
    becomeFirstResponder();
    userSelectRow(row, c);
}

bool PickerView::keyPressed(Key key) {
    const int n = numberOfComponents();
    if (n == 0) return false;
    // A reload may have left fewer components than when the focus was set.
    focused_ = std::clamp(focused_, 0, n - 1);
    switch (key) {
    case Key::Up:
    case Key::Down: {
        const int row = selectedRowInComponent(focused_);
        // At either end the clamp keeps the row where it is, and the key still counts as used.
        if (row >= 0) userSelectRow(row + (key == Key::Up ? -1 : 1), focused_);
        return true;
    }
    case Key::Left:
    case Key::Right:
        focused_ = std::clamp(focused_ + (key == Key::Left ? -1 : 1), 0, n - 1);
        setNeedsDisplay();
        return true;
    default: return false;
    }
}

bool PickerView::wheelTurned(Point locationInWindow, float notches) {
    const int c = componentAt(convertPointFrom(locationInWindow, nullptr));
    if (c < 0) return false;
    const int row = selectedRowInComponent(c);
    if (row < 0) return true;
    // Turned away from the rider, the wheel brings the earlier rows, as a drag down does.
    wheelRest_ += notches;
    // Whole notches turn the wheel and the rest waits: three turns of 0.4 make 1.2, which gives
    // one step and leaves 0.2. Truncating towards zero treats both directions alike.
    const int steps = int(std::trunc(wheelRest_));
    if (steps == 0) return true;
    wheelRest_ -= float(steps);
    focused_ = c;
    userSelectRow(row - steps, c);
    return true;
}

void PickerView::touchesCancelled(const Touches&) { dragComponent_ = -1; }

void PickerView::draw(GraphicsContext& ctx, const Rect& b) {
    const Font font = Font::bold(20);
    const TextMeasurer& m = TextMeasurer::current();
    for (int c = 0; c < int(components_.size()); ++c) {
        Rect r = rectForComponent(c);
        ctx.setFillColor(Color::white());
        ctx.fillRect(r.insetBy(0, 10));
        const Component& comp = components_[std::size_t(c)];
        ctx.save();
        ctx.clipToRect(r.insetBy(0, 10));
        float mid = b.midY() - comp.rowHeight / 2;
        // Rows to try on each side of the selected one: for a height of 216 and rows of 44,
        // ceil(108 / 44) + 1 = 4. The clip cuts off what goes too far.
        int span = int(std::ceil(b.height() / 2 / comp.rowHeight)) + 1;
        for (int k = -span; k <= span; ++k) {
            int row = comp.selected + k;
            if (row < 0 || row >= comp.rows) continue;
            std::string title = titleForRow(row, c);
            float lh = m.lineHeight(font);
            float y = mid + float(k) * comp.rowHeight + (comp.rowHeight - lh) / 2;
            ctx.drawText(title, Rect{r.x() + 10, y, r.width() - 20, lh}, font, Color::black(), TextAlignment::Left,
                         LineBreakMode::TruncateTail, 1);
        }
        // Lifts the wheel's clip before the fixed label, which may be wider than the space left
        // beside the titles.
        ctx.restore();
        auto it = fixedLabels_.find(c);
        if (it != fixedLabels_.end()) {
            // Starts 6 points after the end of the widest title, measured from the same inset of
            // 10 that the titles use.
            float x = r.x() + 10 + m.width(it->second.second, font) + 6;
            float lh = m.lineHeight(font);
            ctx.drawText(it->second.first, Point{x, b.midY() - lh / 2}, font, Color::black());
        }
    }
    if (isFirstResponder() && focused_ < int(components_.size())) {
        // The wheel that the keys turn.
        ctx.setStrokeColor(Color::rgb255(65, 110, 200));
        ctx.setLineWidth(2);
        ctx.strokeRect(rectForComponent(focused_).insetBy(1, 9));
    }
    if (indicator_) {
        float h = components_.empty() ? kDefaultRowHeight : components_.front().rowHeight;
        ctx.setFillColor(Color::rgb255(120, 130, 200, 0.35f));
        // Drawn last and translucent, so the rows show through; one band crosses all wheels at the
        // first one's row height.
        ctx.fillRect({b.x(), b.midY() - h / 2, b.width(), h});
    }
}

}  // namespace ui
