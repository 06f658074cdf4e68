#pragma once
// A cell of several small values side by side, one column each: an icon, the number and its
// unit. Each sub-value has its own formatter, icon and notifications ("dataValues" of the
// catalogue entry); a notification refreshes the sub-values that listen to it, update() all
// of them. This kind sets no values of its own (the multiple-sensor cell does); it has no
// title.
//
// New values and units are kept and shown at the next layout pass (before the cell is drawn or
// touched), or when the labels are asked for: values come far more often than frames.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/grid/KVDataLabelView.h"
#include "app/grid/KVDataView.h"
#include "app/grid/KVValueFormatter.h"
#include "ui/ImageView.h"

class KVDataMultipleValueView : public KVDataView {
public:
    static constexpr float kNumberFontSize = 20;
    static constexpr float kUnitFontSize = 10;

    explicit KVDataMultipleValueView(const platform::Value& properties);
    std::string className() const override { return "KVDataMultipleValueView"; }

    void addValueWithNotificationsValueFormatterIconImage(const std::vector<std::string>& notifications,
                                                          std::shared_ptr<KVValueFormatter> formatter,
                                                          const ui::Image& icon);
    void setFrames() override;
    void notifyUpdate(const platform::Notification& notification) override;
    void layoutSubviews() override;

protected:
    using SubValues = std::uint64_t;  // a bit per sub-value; the 64th and later share the last bit
    static constexpr SubValues kAllSubValues = ~SubValues{0};
    static bool includes(SubValues set, std::size_t index) { return set & (SubValues{1} << std::min<std::size_t>(index, 63)); }
    // Refreshes the sub-values in the set (their units here).
    virtual void refreshSubValues(SubValues which);
    // Shows `value` in the sub-value from the next layout on.
    void showSubValue(std::size_t index, float value);
    std::size_t subValueCount() const { return valueLabels_.size(); }

public:
    const std::vector<std::string>& notificationNames() const { return notificationNames_; }
    const std::vector<std::shared_ptr<KVValueFormatter>>& valueFormatters() const { return formatters_; }
    const std::vector<std::shared_ptr<KVDataLabelView>>& valueLabels() const {
        applyPending();
        return valueLabels_;
    }
    const std::vector<std::shared_ptr<ui::Label>>& unitLabels() const {
        applyPending();
        return unitLabels_;
    }
    const std::vector<std::shared_ptr<ui::ImageView>>& iconImageViews() const { return iconViews_; }

private:
    // Sets what waits for the next layout (the labels are the cell's parts, not its state).
    void applyPending() const;
    void markPending();

    std::vector<std::string> notificationNames_;
    std::vector<std::shared_ptr<KVValueFormatter>> formatters_;
    std::vector<std::shared_ptr<KVDataLabelView>> valueLabels_;
    std::vector<std::shared_ptr<ui::Label>> unitLabels_;
    // The unit system and texts each unit label was last set in (a unit follows nothing else).
    mutable std::vector<std::optional<std::pair<bool, std::uint64_t>>> unitShownIn_;
    std::vector<std::shared_ptr<ui::ImageView>> iconViews_;
    platform::ObserverBag observers_;
    std::vector<std::string> observed_;
    std::vector<SubValues> observedFor_;  // the sub-values listening to each of observed_
    // Waiting for the next layout: the sub-values whose unit is to be refreshed, and new values.
    mutable SubValues pendingUnits_ = 0;
    mutable std::vector<std::optional<float>> pendingValues_;
    mutable bool pending_ = false;
};
