/*
 * Draws an image-bearing control and builds the table rows that pair a title with a switch, text
 * field, slider, value text or segmented control. Each cell's constructor creates its subviews and
 * hands them to the content view; final positions come from layoutSubviews, which runs the base
 * layout first and then measures the content view. Those layouts read the current texts and
 * images, so a row filled with other content needs another layout pass to fit it. Widths that
 * could run out in a narrow row are clamped at zero.
 */
#include "app/settingskit/VESKCells.h"

#include <algorithm>
#include <cmath>

#include "ui/GraphicsContext.h"
#include "ui/TextMeasurer.h"

namespace {
constexpr float kMargin = 10;     // points, left and right inside the content view
constexpr float kIconSize = 29;   // points, square
// Not used at full size: the text field row takes 40 off (110 points) and the slider row 50 off
// (100 points).
constexpr float kTitleWidth = 150;  // points, the title beside a field or control
constexpr float kGap = 8;           // points between a title and its value
constexpr float kMinimumTitleSize = 12;  // points, the smallest a title shrinks to
// A floor for the title, not a cap: beside a short value the title may take more than this.
constexpr float veskCells_kTitleShare = 0.5f;  // of a row the title keeps beside a long value

// Each call makes a new label, so a cell can set its own shrinking limits without changing another
// row's title.
std::shared_ptr<ui::Label> makeTitleLabel() {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::bold(16));
    label->setTextColor(ui::Color::rgb255(34, 34, 34));
    label->setBackgroundColor(std::nullopt);
    return label;
}
}  // namespace

// The base control is drawn first so the image lands on top of it. The image keeps its natural
// size and is centred, with the origin rounded down to whole points: 29 points wide in a 44 point
// control gives 22 - 14.5 = 7.5, so x is 7.
void KVVESKControl::draw(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    ui::Control::draw(ctx, rect);
    if (image_.isNull()) return;
    const ui::Size s = image_.size();
    const ui::Rect b = bounds();
    ctx.drawImage(image_, {std::floor(b.midX() - s.width / 2), std::floor(b.midY() - s.height / 2), s.width, s.height});
}

VESKPSToggleSwitchSpecifierViewCell::VESKPSToggleSwitchSpecifierViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      label(makeTitleLabel()),
      toggle(std::make_shared<VESKSwitch>()) {
    // Beside the switch and a play button a long title shrinks rather than losing its end.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(kMinimumTitleSize);
    contentView().addSubview(label);
    contentView().addSubview(toggle);
}

void VESKPSToggleSwitchSpecifierViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect c = contentView().bounds();
    // The switch keeps its own size; only its origin is changed here.
    const ui::Rect t = toggle->frame();
    const float x = c.width() - t.width() - kMargin;
    toggle->setFrame({x, std::floor((c.height() - t.height()) / 2), t.width(), t.height()});
    // Leaves one margin between title and switch: with x at 196 the title is 176 wide and ends at
    // 186.
    label->setFrame({kMargin, 0, std::max(0.0f, x - 2 * kMargin), c.height()});
}

VESKPSTextFieldSpecifierViewCell::VESKPSTextFieldSpecifierViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      label(makeTitleLabel()),
      textField(std::make_shared<VESKTextField>()) {
    textField->setTextColor(ui::Color::rgb255(56, 84, 135));
    contentView().addSubview(label);
    contentView().addSubview(textField);
}

void VESKPSTextFieldSpecifierViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect c = contentView().bounds();
    const float titleWidth = label->text().empty() ? 0 : kTitleWidth - 40;
    label->setFrame({kMargin, 0, titleWidth, c.height()});
    // The extra margin separates title and field, so it is added only when there is a title: the
    // field starts at 130 with one and at 10 without.
    const float x = kMargin + titleWidth + (titleWidth > 0 ? kMargin : 0);
    textField->setFrame({x, std::floor((c.height() - 24) / 2), std::max(0.0f, c.width() - x - kMargin), 24});
}

VESKPSSliderSpecifierViewCell::VESKPSSliderSpecifierViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      slider(std::make_shared<VESKSlider>(ui::Rect{0, 0, 200, 23})),
      minImage(std::make_shared<ui::ImageView>()),
      maxImage(std::make_shared<ui::ImageView>()),
      label(makeTitleLabel()) {
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (auto v : {std::static_pointer_cast<ui::View>(label), std::static_pointer_cast<ui::View>(minImage),
                   std::static_pointer_cast<ui::View>(maxImage), std::static_pointer_cast<ui::View>(slider)})
        contentView().addSubview(v);
}

void VESKPSSliderSpecifierViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect c = contentView().bounds();
    float left = kMargin, right = c.width() - kMargin;
    if (!label->text().empty()) {
        label->setFrame({kMargin, 0, kTitleWidth - 50, c.height()});
        left = kMargin + kTitleWidth - 50;
    } else {
        // Clears the frame an earlier layout with a title may have left.
        label->setFrame({});
    }
    // Places an image at one end and moves that end inward by the image's width plus 6, through
    // the captured left and right. The slider takes what remains, so both calls must come before
    // its frame is set. In a 300 point row without a title, two 20 point images move the ends from
    // 10 and 290 to 36 and 264, leaving the slider 228.
    auto place = [&](ui::ImageView& v, bool atLeft) {
        if (v.image().isNull()) {
            v.setFrame({});
            return;
        }
        const ui::Size s = v.image().size();
        const float y = std::floor((c.height() - s.height) / 2);
        if (atLeft) {
            v.setFrame({left, y, s.width, s.height});
            left += s.width + 6;
        } else {
            v.setFrame({right - s.width, y, s.width, s.height});
            right -= s.width + 6;
        }
    };
    place(*minImage, true);
    place(*maxImage, false);
    slider->setFrame({left, std::floor((c.height() - 23) / 2), std::max(0.0f, right - left), 23});
}

KVVESKPSTextWithIconViewCell::KVVESKPSTextWithIconViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      label(makeTitleLabel()),
      icon(std::make_shared<ui::ImageView>()),
      textField(std::make_shared<ui::TextField>()) {
    textField->setTextAlignment(ui::TextAlignment::Right);
    textField->setTextColor(ui::Color::rgb255(56, 84, 135));
    textField->setFont(ui::Font::system(15));
    textField->setAdjustsFontSizeToFitWidth(true);
    textField->setMinimumFontSize(10);
    // A long title shrinks a little before it is cut.
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(13);
    contentView().addSubview(icon);
    contentView().addSubview(label);
    contentView().addSubview(textField);
}

void KVVESKPSTextWithIconViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect c = contentView().bounds();
    // Set even when there is no image, because the title of such a row takes its x from this
    // frame.
    icon->setFrame({kMargin - 2, std::floor((c.height() - kIconSize) / 2), kIconSize, kIconSize});
    const float labelX = kMargin + kIconSize + 6;
    // Both show whole where they can: the value shrinks first, then the title (down to half the
    // row beside a long value); only then is anything cut.
    const ui::TextMeasurer& m = ui::TextMeasurer::current();
    const float available = std::max(0.0f, c.width() - labelX - kMargin);
    const float valueNeed = textField->text().empty() ? 0 : std::ceil(m.width(textField->text(), textField->font())) + 6;
    // What the value needs at its smallest size: it shrinks that far before the title does.
    const float valueAtSmallest =
        textField->text().empty()
            ? 0
            : std::ceil(m.width(textField->text(), textField->font().withSize(textField->minimumFontSize()))) + 6;
    // With 245 available and a value needing 96, or 66 at its smallest, the title may take
    // max(122.5, 245 - 8 - 66) = 171. A title of 160 then fits whole and the value gets 245 - 160
    // - 8 = 77, shrinking its font. Without a value the title may use everything.
    const float titleRoom = valueNeed <= 0 ? available : std::max(available * veskCells_kTitleShare, available - kGap - valueAtSmallest);
    const float labelWidth = std::min(std::ceil(m.width(label->text(), label->font())) + 2, titleRoom);
    const float valueWidth = std::min(valueNeed, std::max(0.0f, available - labelWidth - kGap));  // the value's font shrinks to fit
    label->setFrame({labelX, 0, labelWidth, c.height()});
    // Rows without an icon start their title where the icon would be.
    if (icon->image().isNull()) {
        ui::Rect f = label->frame();
        // Only x changes, from 45 to 8; the width stays as computed above.
        label->setFrame({icon->frame().x(), f.y(), f.width(), f.height()});
    }
    textField->setFrame({c.width() - valueWidth - kMargin, std::floor((c.height() - 22) / 2), valueWidth, 22});
}

KVVESKPSTextWithIconAndSegmentedControlCell::KVVESKPSTextWithIconAndSegmentedControlCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      label(makeTitleLabel()),
      icon(std::make_shared<ui::ImageView>()),
      segmentedControl(std::make_shared<KVVESKSegmentedControl>()) {
    segmentedControl->setSegmentedControlStyle(ui::SegmentedControl::Style::Bar);
    contentView().addSubview(icon);
    contentView().addSubview(label);
    contentView().addSubview(segmentedControl);
}

void KVVESKPSTextWithIconAndSegmentedControlCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const ui::Rect c = contentView().bounds();
    icon->setFrame({kMargin - 2, std::floor((c.height() - kIconSize) / 2), kIconSize, kIconSize});
    // Decided before the widths, so a title without an icon also gains the icon's room.
    const float labelX = icon->image().isNull() ? kMargin - 2 : kMargin + kIconSize + 6;
    // The control gives way in rows under 300 points: at 260 it is 130 wide.
    const float controlWidth = std::min(150.0f, c.width() / 2);
    // The two margins are the one right of the control and the gap before it: in a 320 point row
    // with an icon the title runs from 45 to 150 and the control starts at 160.
    label->setFrame({labelX, 0, std::max(0.0f, c.width() - labelX - controlWidth - 2 * kMargin), c.height()});
    segmentedControl->setFrame({c.width() - controlWidth - kMargin, std::floor((c.height() - 30) / 2), controlWidth, 30});
}
