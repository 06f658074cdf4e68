/*
 * Builds, lays out and paints one table row. Setters keep the state in fields; layoutSubviews then
 * places the subviews, and draw paints the highlight, separator or grouped card behind them.
 * contentFrame works out the room left for image and labels, and repeats the tests that
 * layoutSubviews uses for the editing control, accessory and delete button, so change both
 * together. Selection and highlight meet in refreshHighlight. Taps on the cell's own buttons leave
 * through the handlers given to setEditingHandlers, which the table's side must install.
 */
#include "ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"
#include "ui/TextLayout.h"

namespace ui {

namespace {
// Serves both as the margin at the row's edges and as the gap between neighbouring parts, in
// points.
constexpr float kMargin = 10;
constexpr float kAccessoryWidth = 20;
// Room the content gives up for the round editing button: 4 points before it, 24 for the button
// and 4 after make 32.
constexpr float kEditingControlWidth = 32;
constexpr float kDeleteButtonMinWidth = 64, kDeleteButtonHeight = 30;  // points
constexpr float kDeleteButtonPadding = 8;  // points either side of its title
const Color kSelectionBlue = Color::rgb255(5, 140, 245);
const Color kSelectionGray = Color::rgb255(186, 186, 186);
const Color kValueBlue = Color::rgb255(56, 84, 135);

// Draws the chevron of the disclosure indicator.
class DisclosureIndicator : public View {
public:
    // Without a background the row's highlight shows through, and without interaction a tap on the
    // chevron counts as a tap on the row.
    DisclosureIndicator() : View(Rect{0, 0, 10, 14}) {
        setBackgroundColor(std::nullopt);
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "DisclosureIndicator"; }
    void draw(GraphicsContext& ctx, const Rect& b) override {
        ctx.setStrokeColor(Color::gray());
        ctx.setLineWidth(3);
        ctx.setLineCap(LineCap::Square);
        ctx.setLineJoin(LineJoin::Miter);
        Path p;
        // In the 10 by 14 box the points are (2, 2), (7, 7) and (2, 12). The corner stops 3 short
        // of the right edge because the mitred tip of a 3-point line reaches about 2.1 points
        // beyond it.
        p.moveTo({b.x() + 2, b.y() + 2});
        p.lineTo({b.maxX() - 3, b.midY()});
        p.lineTo({b.x() + 2, b.maxY() - 2});
        ctx.stroke(p);
    }
};

class Checkmark : public View {
public:
    Checkmark() : View(Rect{0, 0, 14, 14}) {
        setBackgroundColor(std::nullopt);
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "Checkmark"; }
    void draw(GraphicsContext& ctx, const Rect& b) override {
        ctx.setStrokeColor(kValueBlue);
        ctx.setLineWidth(2.5f);
        Path p;
        // In the 14 by 14 box this runs from (1, 7) down to (5, 12) and up to (13, 1).
        p.moveTo({b.x() + 1, b.midY()});
        p.lineTo({b.x() + 5, b.maxY() - 2});
        p.lineTo({b.maxX() - 1, b.y() + 1});
        ctx.stroke(p);
    }
};
}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    // Runs the cell's own override, so white is also recorded in cardColor_, which grouped drawing
    // uses later.
    setBackgroundColor(Color::white());
    // Image and labels sit inside this view, so editing, indents and accessories can shift or
    // narrow them together through one frame.
    content_ = std::make_shared<View>(bounds());
    content_->setBackgroundColor(std::nullopt);
    addSubview(content_);
    text_ = std::make_shared<Label>();
    // Clear, so that the highlight painted by the cell shows behind the text, which turns white
    // meanwhile.
    text_->setBackgroundColor(std::nullopt);
    text_->setHighlightedTextColor(Color::white());
    switch (style) {
    case TableViewCellStyle::Default: text_->setFont(Font::bold(20)); break;
    case TableViewCellStyle::Subtitle: text_->setFont(Font::bold(18)); break;
    case TableViewCellStyle::Value2:
        text_->setFont(Font::bold(12));
        text_->setTextColor(kValueBlue);
        text_->setTextAlignment(TextAlignment::Right);
        break;
    case TableViewCellStyle::Value1: text_->setFont(Font::bold(17)); break;
    }
    content_->addSubview(text_);
    // The Default style has no detail label, so code shared by the styles must test detail_ for
    // null.
    if (style != TableViewCellStyle::Default) {
        detail_ = std::make_shared<Label>();
        detail_->setBackgroundColor(std::nullopt);
        detail_->setHighlightedTextColor(Color::white());
        switch (style) {
        case TableViewCellStyle::Value1:
            detail_->setFont(Font::system(17));
            detail_->setTextColor(kValueBlue);
            detail_->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2: detail_->setFont(Font::bold(15)); break;
        default:
            detail_->setFont(Font::system(14));
            detail_->setTextColor(Color::gray());
            break;
        }
        content_->addSubview(detail_);
    }
}

Label& TableViewCell::textLabel() { return *text_; }

// Made on first use, so even reading it adds the view. Until an image is set, layoutSubviews gives
// it an empty frame and the labels keep their usual place.
ImageView& TableViewCell::imageView() {
    if (!image_) {
        image_ = std::make_shared<ImageView>();
        image_->setContentMode(ContentMode::Center);
        content_->insertSubview(image_, 0);
    }
    return *image_;
}

// Clears passing state and nothing else. Text, image, accessory and editing mode stay from the
// former row, so the data source must set again whatever differs between rows.
void TableViewCell::prepareForReuse() {
    setHighlighted(false);
    setSelected(false);
    showDeleteConfirmation(false);
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (background_) background_->removeFromSuperview();
    background_ = std::move(v);
    // Index 0 puts it behind the other subviews, including a selected background that is already
    // showing.
    if (background_) insertSubview(background_, 0);
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
    if (selectedBackground_) selectedBackground_->removeFromSuperview();
    selectedBackground_ = std::move(v);
    // If the cell is showing as selected, this inserts the new view at once. With null, draw goes
    // back to painting the selection colour.
    refreshHighlight();
}

std::shared_ptr<View> TableViewCell::makeAccessory(TableViewCellAccessory a) {
    switch (a) {
    case TableViewCellAccessory::DisclosureIndicator: return std::make_shared<DisclosureIndicator>();
    case TableViewCellAccessory::Checkmark: return std::make_shared<Checkmark>();
    case TableViewCellAccessory::DetailDisclosureButton: {
        auto b = Button::make(Button::Type::DetailDisclosure, {0, 0, 29, 31});
        b->setBackgroundColor(kValueBlue);
        b->setCornerRadius(11);
        // Captures a plain pointer: the cell holds the button, so a shared pointer back would keep
        // both alive for good. The handler is looked up at tap time, so it can be installed after
        // the accessory.
        b->addTarget([this](Control&) {
            if (onAccessoryButton_) onAccessoryButton_(*this);
        }, TouchUpInside);
        return b;
    }
    case TableViewCellAccessory::None: break;
    }
    return nullptr;
}

void TableViewCell::setAccessoryType(TableViewCellAccessory a) {
    // Setting the same type again keeps the existing view, which spares a rebuild when a reused
    // cell gets the accessory it already has.
    if (a == accessory_ && (accessoryView_ || a == TableViewCellAccessory::None || customAccessory_)) return;
    accessory_ = a;
    // A custom view takes precedence. The type is then just remembered, for setAccessoryView to
    // use once the custom view goes.
    if (!customAccessory_) {
        if (accessoryView_) accessoryView_->removeFromSuperview();
        accessoryView_ = makeAccessory(a);
        if (accessoryView_) addSubview(accessoryView_);
    }
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    customAccessory_ = v;
    // Null brings back the remembered type: a Checkmark chosen while a custom view was showing
    // appears now.
    accessoryView_ = v ? v : makeAccessory(accessory_);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setSelected(bool on, bool) {
    selected_ = on;
    refreshHighlight();
}

void TableViewCell::setHighlighted(bool on, bool) {
    highlighted_ = on;
    refreshHighlight();
}

void TableViewCell::refreshHighlight() {
    // Either flag is enough to show the highlight. With the None selection style the flags are
    // still kept, but nothing is shown.
    bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    text_->setHighlighted(show);
    if (detail_) detail_->setHighlighted(show);
    if (image_) image_->setHighlighted(show);
    if (selectedBackground_) {
        if (show && selectedBackground_->superview() != this) {
            // Keeps the stacking order: background view at 0, selected background just above it,
            // content above both. Without a background view the selected one goes in at 0.
            std::size_t at = background_ && background_->superview() == this ? 1 : 0;
            insertSubview(selectedBackground_, at);
        } else if (!show) {
            selectedBackground_->removeFromSuperview();
        }
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setEditing(bool on, bool) {
    if (on == editing_) return;
    editing_ = on;
    // Leaving editing mode also takes down an open delete button, which would otherwise go on
    // narrowing the content.
    if (!on) showDeleteConfirmation(false);
    setNeedsLayout();
}

// Handlers receive the cell and not a row, because a reused cell changes rows; the receiver looks
// up the current row. An empty function is allowed, since each is tested before its call.
void TableViewCell::setEditingHandlers(std::function<void(TableViewCell&)> onEditingControl,
                                       std::function<void(TableViewCell&)> onConfirmDelete,
                                       std::function<void(TableViewCell&)> onAccessoryButton) {
    onEditingControl_ = std::move(onEditingControl);
    onConfirmDelete_ = std::move(onConfirmDelete);
    onAccessoryButton_ = std::move(onAccessoryButton);
}

// The button is made the first time it is shown and kept afterwards; hiding just removes it from
// the cell. confirming_ is what the layout code reads, so it must be set even before a button
// exists.
void TableViewCell::showDeleteConfirmation(bool on, const std::string& title) {
    confirming_ = on;
    if (on && !confirm_) {
        confirm_ = Button::make(Button::Type::Custom, {0, 0, kDeleteButtonMinWidth, kDeleteButtonHeight});
        confirm_->setBackgroundColor(Color::rgb255(200, 30, 30));
        confirm_->setCornerRadius(5);
        confirm_->addTarget([this](Control&) {
            if (onConfirmDelete_) onConfirmDelete_(*this);
        }, TouchUpInside);
    }
    if (confirm_) {
        confirm_->setTitle(title);
        // As wide as its title needs ("Delete" in the button's bold type is more than 64 points),
        // within the row.
        const float titleWidth = std::ceil(TextMeasurer::current().width(title, confirm_->titleLabel().font()));
        // In a 320-point cell the limit is 300. A title 60 wide gives 76; one 40 wide gives 56,
        // which the next step raises to 64. The minimum is applied last, so it wins even in a very
        // narrow row.
        const float width = std::min(titleWidth + 2 * kDeleteButtonPadding, bounds().width() - 2 * kMargin);
        // Settles the size and leaves the position as it was; layoutSubviews moves the button to
        // the right edge and keeps this width.
        confirm_->setFrame({confirm_->frame().x(), confirm_->frame().y(), std::max(kDeleteButtonMinWidth, width),
                            kDeleteButtonHeight});
        if (on) addSubview(confirm_);
        else confirm_->removeFromSuperview();
    }
    setNeedsLayout();
}

void TableViewCell::setBackgroundColor(std::optional<Color> c) {
    cardColor_ = c;
    // In a group the view itself stays clear, or its square background would show outside the
    // rounded card. The colour waits in cardColor_ for draw.
    View::setBackgroundColor(groupPosition_ == GroupPosition::None ? c : std::nullopt);
}

void TableViewCell::setGroupPosition(GroupPosition p, float groupInset) {
    groupPosition_ = p;
    groupInset_ = groupInset;
    // Calls the base class directly: the cell's own override would store the cleared colour in
    // cardColor_ and lose the card's colour. Reapplying it here also restores the background when
    // a cell leaves a group.
    View::setBackgroundColor(p == GroupPosition::None ? cardColor_ : std::nullopt);
    setNeedsLayout();
    setNeedsDisplay();
}

// With no inset or indent, a 320-point cell showing the 10-point chevron leaves 300 for the
// content. While editing with a Delete control and no editing accessory, the chevron gives up its
// room, so the content starts at 32 and is 288 wide.
Rect TableViewCell::contentFrame() const {
    Rect r = bounds().insetBy(groupInset_, 0);
    float left = 0;
    if (editing_ && editingStyleShown_ != TableViewCellEditingStyle::None) left += kEditingControlWidth;
    left += float(indentLevel_) * indentWidth_;
    r.origin.x += left;
    r.size.width -= left;
    // While editing, a built-in accessory gives up its room if the editing accessory is None; a
    // custom view keeps its room.
    if (accessoryView_ && !(editing_ && editingAccessory_ == TableViewCellAccessory::None && !customAccessory_))
        r.size.width -= accessoryView_->frame().width() + kMargin;
    if (confirming_ && confirm_) r.size.width -= confirm_->frame().width() + kMargin;
    // Deep indents or wide accessories in a narrow row could otherwise give a negative width.
    r.size.width = std::max(0.0f, r.size.width);
    return r;
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    Rect inner = b.insetBy(groupInset_, 0);
    if (background_) background_->setFrame(inner);
    if (selectedBackground_) selectedBackground_->setFrame(inner);

    bool showMinus = editing_ && editingStyleShown_ != TableViewCellEditingStyle::None;
    if (showMinus && !minus_) {
        minus_ = Button::make(Button::Type::Custom, {0, 0, 24, 24});
        minus_->setCornerRadius(12);
        minus_->setTitle("-");
        minus_->addTarget([this](Control&) {
            if (onEditingControl_) onEditingControl_(*this);
        }, TouchUpInside);
    }
    if (minus_) {
        if (showMinus) {
            // Set on each layout because the button is kept and the style can change between rows:
            // green "+" for Insert, red "-" otherwise.
            minus_->setBackgroundColor(editingStyleShown_ == TableViewCellEditingStyle::Insert ? Color::green()
                                                                                               : Color::red());
            minus_->setTitle(editingStyleShown_ == TableViewCellEditingStyle::Insert ? "+" : "-");
            // Rounding down keeps the button on whole points: in a 44-point row its top is at 10.
            minus_->setFrame({inner.x() + 4, std::floor(b.midY() - 12), 24, 24});
            if (minus_->superview() != this) addSubview(minus_);
        } else {
            minus_->removeFromSuperview();
        }
    }

    // Moves leftwards as parts are placed: the delete button takes the edge first, then the
    // accessory goes to the left of it.
    float right = inner.maxX() - kMargin;
    if (confirming_ && confirm_) {
        Rect f = confirm_->frame();
        confirm_->setFrame({right - f.width(), std::floor(b.midY() - f.height() / 2), f.width(), f.height()});
        right -= f.width() + kMargin;
    }
    if (accessoryView_) {
        bool hide = editing_ && editingAccessory_ == TableViewCellAccessory::None && !customAccessory_;
        // Hidden and not removed, so the accessory comes back after editing or confirming without
        // being rebuilt.
        accessoryView_->setHidden(hide || confirming_);
        Rect f = accessoryView_->frame();
        float w = std::max(f.width(), accessoryView_ == customAccessory_ ? f.width() : kAccessoryWidth - 10);
        accessoryView_->setFrame({right - w, std::floor(b.midY() - f.height() / 2), f.width(), f.height()});
    }

    Rect cf = contentFrame();
    content_->setFrame(cf);
    // From here on, positions are relative to content_, which already leaves out the inset, indent
    // and accessory.
    Rect c = content_->bounds();
    float x = kMargin;
    if (image_ && !image_->image().isNull()) {
        Size is = image_->image().size();
        // An image 30 wide starts at 9 and ends at 39, so the labels start at 49.
        image_->setFrame({kMargin - 1, std::floor((c.height() - is.height) / 2), is.width, is.height});
        x = image_->frame().maxX() + kMargin;
    } else if (image_) {
        image_->setFrame({});
    }
    float w = std::max(0.0f, c.width() - x - kMargin);
    const TextMeasurer& m = TextMeasurer::current();
    switch (style_) {
    case TableViewCellStyle::Default:
        text_->setFrame({x, 0, w, c.height()});
        break;
    case TableViewCellStyle::Value1: {
        // A detail wider than the row takes the row: told from about a row of it.
        const std::string& detail = detail_->text();
        float dw = 0;
        if (!detail.empty())
            dw = fitsOnALine(detail, detail_->font(), w, m) ? std::min(w, std::ceil(m.width(detail, detail_->font()))) : w;
        // The detail gets its width first and the title takes the rest. With 300 points and a
        // detail 80 wide, the title gets 210 and the detail starts 220 in. An empty detail takes
        // neither width nor gap, so the title has all 300.
        float tw = std::max(0.0f, w - dw - (dw > 0 ? kMargin : 0));
        text_->setFrame({x, 0, tw, c.height()});
        detail_->setFrame({x + w - dw, 0, dw, c.height()});
        break;
    }
    case TableViewCellStyle::Value2:
        // The title column is 67 wide whatever its text, so details line up from row to row. With
        // the gap of 6, 300 points leave 227 for the detail.
        text_->setFrame({x, 0, 67, c.height()});
        detail_->setFrame({x + 67 + 6, 0, std::max(0.0f, w - 73), c.height()});
        break;
    case TableViewCellStyle::Subtitle: {
        float th = std::ceil(m.lineHeight(text_->font()));
        float dh = detail_->text().empty() ? 0 : std::ceil(m.lineHeight(detail_->font()));
        // Centres both lines as one block: heights of 22 and 18 in a 44-point row put the top at
        // 2. An empty detail counts as 0, so the title is centred alone.
        float top = std::floor((c.height() - th - dh) / 2);
        text_->setFrame({x, top, w, th});
        detail_->setFrame({x, top + th, w, dh});
        break;
    }
    }
}

void TableViewCell::draw(GraphicsContext& ctx, const Rect& b) {
    if (background_) return;  // the background view covers it
    // With a selected background view, that view shows the selection and no colour is painted
    // here.
    bool show = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None &&
                !selectedBackground_;
    if (groupPosition_ == GroupPosition::None) {
        if (show) {
            ctx.setFillColor(selectionStyle_ == TableViewCellSelectionStyle::Gray ? kSelectionGray : kSelectionBlue);
            ctx.fillRect(b);
        }
        // Painted after the highlight, so the line stays visible on a selected row. It takes the
        // last point inside the row; no colour or a clear one means no line.
        if (separator_ && !separator_->isClear()) {
            ctx.setFillColor(*separator_);
            ctx.fillRect({b.x(), b.maxY() - 1, b.width(), 1});
        }
        return;
    }
    // Grouped: a white card with rounded outer corners and a thin separator line.
    Rect r = b.insetBy(groupInset_, 0);
    const float radius = 8;
    Path p;
    // A Single row counts as both top and bottom, so its four corners are rounded.
    bool roundTop = groupPosition_ == GroupPosition::Top || groupPosition_ == GroupPosition::Single;
    bool roundBottom = groupPosition_ == GroupPosition::Bottom || groupPosition_ == GroupPosition::Single;
    // Starting halfway up the left side gives the corner arcs a straight run on either side, and
    // closeSubpath ends with a straight line back to this point.
    p.moveTo({r.x(), r.midY()});
    if (roundTop) {
        p.addArcToPoint({r.x(), r.y()}, {r.midX(), r.y()}, radius);
        p.addArcToPoint({r.maxX(), r.y()}, {r.maxX(), r.midY()}, radius);
    } else {
        p.lineTo({r.x(), r.y()});
        p.lineTo({r.maxX(), r.y()});
    }
    if (roundBottom) {
        p.addArcToPoint({r.maxX(), r.maxY()}, {r.midX(), r.maxY()}, radius);
        p.addArcToPoint({r.x(), r.maxY()}, {r.x(), r.midY()}, radius);
    } else {
        p.lineTo({r.maxX(), r.maxY()});
        p.lineTo({r.x(), r.maxY()});
    }
    p.closeSubpath();
    // The fill comes from cardColor_, because the view's own background is clear while grouped.
    // Without a card colour just the outline shows.
    ctx.setFillColor(show ? (selectionStyle_ == TableViewCellSelectionStyle::Gray ? kSelectionGray : kSelectionBlue)
                          : cardColor_.value_or(Color::clear()));
    ctx.fill(p, FillRule::Winding);
    ctx.setStrokeColor(Color::rgb255(171, 171, 171));
    ctx.setLineWidth(1);
    // Strokes the whole outline, so the same line serves as the card's border and as the divider
    // between rows; separator_ plays no part here.
    ctx.stroke(p);
}

std::string TableViewCell::describeExtra() const {
    std::string s = "\"" + text_->text() + "\"";
    // The null test comes first because a Default cell has no detail label.
    if (detail_ && !detail_->text().empty()) s += " \"" + detail_->text() + "\"";
    return s;
}

}  // namespace ui
