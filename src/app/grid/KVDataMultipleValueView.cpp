/*
 * Lays out several small values side by side, each with an icon, a number and a unit, and
 * refreshes them in batches. A notification calls refreshSubValues with a bit mask of the
 * sub-values listening to it; that call and showSubValue only record what is due and ask for
 * layout. The layout pass then writes the labels through applyPending, so a burst of notifications
 * costs one update. The base refresh renews units alone; numbers arrive through showSubValue.
 */
#include "app/grid/KVDataMultipleValueView.h"

#include <algorithm>
#include <cmath>

#include "framework/common/KVLocalization.h"

KVDataMultipleValueView::KVDataMultipleValueView(const platform::Value& properties) {
    const auto* values = properties["dataValues"].asArray();
    if (!values) return;
    for (const auto& element : *values) {
        std::vector<std::string> names;
        if (const auto* list = element["notifications"].asArray())
            for (const auto& n : *list)
                if (n.isString()) names.push_back(*n.asString());
        const std::string icon = element["iconImage"].toString();
        addValueWithNotificationsValueFormatterIconImage(
            names, KVValueFormatter::formatterWithClassName(element["formatter"].toString()),
            icon.empty() ? ui::Image() : ui::Image::named(icon));
    }
}

void KVDataMultipleValueView::addValueWithNotificationsValueFormatterIconImage(
    const std::vector<std::string>& notifications, std::shared_ptr<KVValueFormatter> formatter, const ui::Image& icon) {
    const std::size_t index = valueLabels_.size();
    // Index 0 gives mask 1 and index 2 gives mask 4. The shift stops at 63, so sub-values from
    // index 63 on share one bit.
    const SubValues bit = SubValues{1} << std::min<std::size_t>(index, 63);
    for (const auto& name : notifications) {
        notificationNames_.push_back(name);
        // Sub-values often share a notification: one observer refreshes all that listen to it.
        const auto seen = std::find(observed_.begin(), observed_.end(), name);
        if (seen != observed_.end()) {
            // If sub-values 0 and 2 listen to the same name, its mask becomes 1 | 4 = 5.
            observedFor_[static_cast<std::size_t>(seen - observed_.begin())] |= bit;
            continue;
        }
        const std::size_t slot = observed_.size();
        observed_.push_back(name);
        observedFor_.push_back(bit);
        // The observer keeps the slot number and looks the mask up on delivery, so bits added
        // after it was registered count too, and growth of the vector does no harm.
        platform::NotificationCenter::defaultCenter().observe(
            observers_, name, nullptr, [this, slot](const platform::Notification&) { refreshSubValues(observedFor_[slot]); });
    }
    formatters_.push_back(formatter);
    auto number = std::make_shared<KVDataLabelView>(ui::Rect(), ui::Font::bold(kNumberFontSize), formatter, false);
    number->setTextAlignment(ui::TextAlignment::Center);
    number->setTextColor(valueColor());
    auto unit = std::make_shared<ui::Label>();
    unit->setText(formatter ? formatter->localizedUnitString() : "");
    unit->setTextColor(valueColor());
    unit->setTextAlignment(ui::TextAlignment::Center);
    unit->setFont(ui::Font::bold(kUnitFontSize));
    unit->setBackgroundColor(ui::Color::clear());
    auto image = std::make_shared<ui::ImageView>(icon);
    image->setContentMode(ui::ContentMode::ScaleAspectFit);
    image->setBackgroundColor(ui::Color::clear());
    valueLabels_.push_back(number);
    unitLabels_.push_back(unit);
    unitShownIn_.emplace_back();
    iconViews_.push_back(image);
    addSubview(number);
    addSubview(unit);
    addSubview(image);
    // The column width depends on the number of values, so each addition moves the earlier ones as
    // well.
    setFrames();
}

void KVDataMultipleValueView::setFrames() {
    KVDataView::setFrames();
    // Without values the column width below would divide by zero.
    if (valueLabels_.empty()) return;
    const ui::Size size = bounds().size;
    const float p = padding();
    // With three values, padding 5 and a size of 160 x 100, a column is 50 wide, a row 30 high and
    // a unit 20 high. Icons start at y 7, numbers span 37 to 77 and units 72 to 92, so the unit's
    // frame overlaps the number's by 5 points.
    const float column = std::round((size.width - 2 * p) / float(valueLabels_.size()));
    const float row = std::round((size.height - 2 * p) / 3);
    const float unitHeight = std::round(2 * row / 3);
    for (std::size_t i = 0; i < valueLabels_.size(); ++i) {
        const float x = column * float(i) + p;
        iconViews_[i]->setFrame({x, p + 2, column, row});
        valueLabels_[i]->setFrame({x, row + p + 2, column, 2 * unitHeight});
        unitLabels_[i]->setFrame({x, 2 * unitHeight + row + p - 3, column, unitHeight});
    }
}

void KVDataMultipleValueView::notifyUpdate(const platform::Notification& notification) {
    (void)notification;
    refreshSubValues(kAllSubValues);
}

void KVDataMultipleValueView::refreshSubValues(SubValues which) {
    if (!which) return;
    pendingUnits_ |= which;
    markPending();
}

void KVDataMultipleValueView::showSubValue(std::size_t index, float value) {
    if (index >= valueLabels_.size()) return;
    // A second value for the same index before the next layout replaces the first.
    pendingValues_.resize(valueLabels_.size());
    pendingValues_[index] = value;
    markPending();
}

void KVDataMultipleValueView::markPending() {
    if (pending_) return;
    pending_ = true;
    setNeedsLayout();
}

void KVDataMultipleValueView::layoutSubviews() {
    KVDataView::layoutSubviews();
    applyPending();
}

void KVDataMultipleValueView::applyPending() const {
    if (!pending_) return;
    pending_ = false;
    static const std::string none;
    const std::pair<bool, std::uint64_t> now{KVValueFormatter::isMetric(), KVLocalization::textsGeneration()};
    for (std::size_t i = 0; i < unitLabels_.size(); ++i) {
        // The unit text is made again only if the unit system or the localized texts have changed
        // since it was last set.
        if (!includes(pendingUnits_, i) || unitShownIn_[i] == now) continue;
        unitShownIn_[i] = now;
        unitLabels_[i]->setText(formatters_[i] ? formatters_[i]->unitText() : none);
    }
    pendingUnits_ = 0;
    for (std::size_t i = 0; i < pendingValues_.size(); ++i)
        if (auto& v = pendingValues_[i]) {
            valueLabels_[i]->setValue(*v);
            // Emptied so that a later pass does not write an old value again.
            v.reset();
        }
}
