#pragma once
// A cell that shows one number: a small icon, the number (KVDataLabelView) with its unit to
// the right, and the title below. Its value formatter, title, icon and the notifications on
// which it takes a new value come from the catalogue entry ("formatter", "title",
// "iconImage", "notifications"). This class takes the value from a notification's numeric
// payload; the kinds that read their value elsewhere override notifyUpdate.
//
// A new value is kept and shown at the next layout pass (before the cell is drawn or touched),
// or when the number or unit label is asked for: values come far more often than frames, and
// the texts of all but the last would be made for nothing.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/grid/KVDataLabelView.h"
#include "app/grid/KVDataView.h"
#include "app/grid/KVValueFormatter.h"
#include "ui/ImageView.h"

class KVDataValueView : public KVDataView {
public:
    static constexpr float kNumberFontSize = 39;
    static constexpr float kUnitFontSize = 10;

    // From a catalogue entry's properties.
    explicit KVDataValueView(const platform::Value& properties);
    explicit KVDataValueView(std::shared_ptr<KVValueFormatter> formatter);
    KVDataValueView(const ui::Rect& frame, std::shared_ptr<KVValueFormatter> formatter);
    std::string className() const override { return "KVDataValueView"; }

    // Observes the notification with notifyUpdate, once per name.
    void addNotification(const std::string& name);
    void removeNotification(const std::string& name);
    const std::vector<std::string>& updateNotifications() const { return notificationNames_; }

    void notifyUpdate(const platform::Notification& notification) override;

    // Shows `value` from the next layout on (with the unit text refreshed when `unit`).
    void showValue(float value, bool unit = true);
    void layoutSubviews() override;

    void setIconImage(const ui::Image& image);
    const std::shared_ptr<KVValueFormatter>& valueFormatter() const { return formatter_; }
    void setSessionValueFormatter(std::shared_ptr<KVValueFormatter> formatter);
    KVDataLabelView& valueLabel() {
        applyPendingValue();
        return *valueLabel_;
    }
    ui::Label& unitsLabel() {
        applyPendingValue();
        return *unitsLabel_;
    }
    ui::ImageView& iconImageView() { return *iconImageView_; }
    // Sets the unit label's text anew from the formatter (the unit system may have changed).
    void refreshUnitText();

private:
    void applyPendingValue();

    std::shared_ptr<KVValueFormatter> formatter_;
    std::shared_ptr<KVDataLabelView> valueLabel_;
    std::shared_ptr<ui::Label> unitsLabel_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::vector<std::string> notificationNames_;
    std::map<std::string, platform::ObserverToken> observers_;
    // What the unit label was set from: it is set again only when one of these changed.
    struct UnitShown {
        const KVValueFormatter* formatter;
        bool metric;
        std::uint64_t texts;
        bool operator==(const UnitShown&) const = default;
    };
    std::optional<UnitShown> unitShown_;
    // The value waiting for the next layout.
    struct Pending {
        float value;
        bool unit;
    };
    std::optional<Pending> pending_;
};
