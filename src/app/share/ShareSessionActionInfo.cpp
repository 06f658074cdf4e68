/*
 * Keeps a row waiting for a tap and forwards that tap to a target.
 */
#include "app/share/ShareSessionActionInfo.h"

ShareSessionActionInfo::ShareSessionActionInfo() {
    // Replaces the base class's default cell, for the detail line; setState() must follow to style
    // the new one.
    setTableViewCell(ui::TableViewCell::make(ui::TableViewCellStyle::Subtitle, "infoAction"));
    setState(kStateManual);
}

void ShareSessionActionInfo::setDetailText(const std::string& text) {
    if (auto* detail = cell()->detailTextLabel()) detail->setText(text);
}

std::string ShareSessionActionInfo::detailText() const {
    auto* detail = cell()->detailTextLabel();
    return detail ? detail->text() : std::string();
}

void ShareSessionActionInfo::runAction() {
    auto target = target_.lock();
    if (!target || !selector_) {
        done();
        return;
    }
    selector_(target.get());
}
