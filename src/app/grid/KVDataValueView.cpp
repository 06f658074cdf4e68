/*
 * Shows one number with its unit and icon. Values come from a notification's payload or from a
 * subclass calling showValue; they wait in pending_ until the layout pass, so a burst of values
 * changes the labels once. The formatter is held both here and by the number label, and
 * setSessionValueFormatter changes the two together. The other constructors delegate to the one
 * taking a frame, which builds the views.
 */
#include "app/grid/KVDataValueView.h"

#include <algorithm>

#include "framework/common/KVLocalization.h"

namespace {

constexpr float kNumberWidth = 100, kNumberHeight = 40;  // points
constexpr float kNumberLeft = 22;                        // beside the padding: room for the icon
constexpr float kUnitWidth = 28;
constexpr float kUnitTop = 0.38f, kUnitHeight = 0.7f;    // of the number's height
constexpr float kUnitMinimumFontSize = 4;
constexpr float kIconInset = 3, kIconSize = 20;

}  // namespace

KVDataValueView::KVDataValueView(const platform::Value& properties)
    : KVDataValueView(ui::Rect(), KVValueFormatter::formatterWithClassName(properties["formatter"].toString())) {
    titleLabel().setText(localizedStringForTitle(properties["title"].toString()));
    const std::string icon = properties["iconImage"].toString();
    setIconImage(icon.empty() ? ui::Image() : ui::Image::named(icon));
    // Entries that are not strings are skipped, and a name listed twice is observed once.
    if (const auto* names = properties["notifications"].asArray())
        for (const auto& name : *names)
            if (name.isString()) addNotification(*name.asString());
}

KVDataValueView::KVDataValueView(std::shared_ptr<KVValueFormatter> formatter)
    : KVDataValueView(ui::Rect(), std::move(formatter)) {}

KVDataValueView::KVDataValueView(const ui::Rect& frame, std::shared_ptr<KVValueFormatter> formatter)
    : formatter_(std::move(formatter)) {
    ui::View::setFrame(frame);
    const float p = padding();
    valueLabel_ = std::make_shared<KVDataLabelView>(ui::Rect(p + kNumberLeft, p + 1, kNumberWidth, kNumberHeight),
                                                    ui::Font::bold(kNumberFontSize), formatter_, false);
    valueLabel_->setTextColor(valueColor());
    valueLabel_->setTextAlignment(ui::TextAlignment::Right);
    // The unit is placed from the number's frame: 1 point to its right and, for a height of 40,
    // 15.2 below its top. At 28 high it ends 3.2 below the number.
    const ui::Rect number = valueLabel_->frame();
    unitsLabel_ = std::make_shared<ui::Label>(ui::Rect(number.maxX() + 1, number.y() + number.height() * kUnitTop,
                                                       kUnitWidth, number.height() * kUnitHeight));
    unitsLabel_->setBackgroundColor(ui::Color::clear());
    unitsLabel_->setTextColor(valueColor());
    unitsLabel_->setFont(ui::Font::bold(kUnitFontSize));
    unitsLabel_->setMinimumFontSize(kUnitMinimumFontSize);
    unitsLabel_->setAdjustsFontSizeToFitWidth(true);
    refreshUnitText();
    iconImageView_ = std::make_shared<ui::ImageView>(ui::Rect(p + kIconInset, p + kIconInset, kIconSize, kIconSize));
    iconImageView_->setBackgroundColor(ui::Color::clear());
    addSubview(valueLabel_);
    addSubview(unitsLabel_);
    addSubview(iconImageView_);
    // During construction this call cannot reach a subclass's override, so a subclass places its
    // own views itself.
    setFrames();
}

void KVDataValueView::addNotification(const std::string& name) {
    if (observers_.count(name)) return;
    notificationNames_.push_back(name);
    // The callback goes through the virtual notifyUpdate, so a subclass that overrides it receives
    // the notification instead.
    observers_.emplace(name, platform::NotificationCenter::defaultCenter().addObserver(
                                 name, nullptr, [this](const platform::Notification& n) { notifyUpdate(n); }));
}

// The observer and the listed name go together; an unknown name changes nothing.
void KVDataValueView::removeNotification(const std::string& name) {
    observers_.erase(name);
    notificationNames_.erase(std::remove(notificationNames_.begin(), notificationNames_.end(), name),
                             notificationNames_.end());
}

void KVDataValueView::notifyUpdate(const platform::Notification& notification) {
    // Only a number is a value; a record in the payload (a position, a sensor) is not.
    const platform::Value& payload = notification.userObject();
    // Any other payload leaves the value shown before.
    if (!payload.isNumber()) return;
    showValue(static_cast<float>(payload.toDouble()));
}

void KVDataValueView::showValue(float value, bool unit) {
    if (!pending_) setNeedsLayout();
    // A request for the unit survives until it is applied: showValue(5, true) followed by
    // showValue(6, false) shows 6 and still refreshes the unit.
    pending_ = Pending{value, unit || (pending_ && pending_->unit)};
}

void KVDataValueView::layoutSubviews() {
    KVDataView::layoutSubviews();
    applyPendingValue();
}

void KVDataValueView::applyPendingValue() {
    if (!pending_) return;
    const Pending p = *pending_;
    // Cleared before the labels are touched, so a nested call finds nothing waiting.
    pending_.reset();
    valueLabel_->setValue(p.value);
    if (p.unit) refreshUnitText();
}

void KVDataValueView::setIconImage(const ui::Image& image) {
    const float p = padding();
    // The view takes the image's own size in place of the 20 by 20 it was built with; its origin
    // stays the same.
    iconImageView_->setFrame({p + kIconInset, p + kIconInset, image.size().width, image.size().height});
    iconImageView_->setImage(image);
}

void KVDataValueView::setSessionValueFormatter(std::shared_ptr<KVValueFormatter> formatter) {
    // Setting the same formatter again keeps the waiting value and the remembered unit state.
    if (formatter == formatter_) return;
    applyPendingValue();  // made by the formatter it came for
    formatter_ = std::move(formatter);
    unitShown_.reset();  // another formatter may come at the old one's address
    // The number label keeps its own reference to the formatter and would otherwise go on using
    // the old one.
    valueLabel_->setValueFormatter(formatter_);
}

void KVDataValueView::refreshUnitText() {
    // The unit follows the formatter, the unit system and the looked-up texts only (every new
    // value asks for it).
    const UnitShown now{formatter_.get(), KVValueFormatter::isMetric(), KVLocalization::textsGeneration()};
    // The formatter's address is only compared here, not followed. After a reset the comparison is
    // skipped and the text is set anew.
    if (unitShown_ && *unitShown_ == now) return;
    unitShown_ = now;
    // Without a formatter the unit is empty.
    unitsLabel_->setText(formatter_ ? formatter_->unitText() : std::string());
}
