#include "app/detail/PaceTableDataSource.h"

#include "app/detail/PaceTableCell.h"
#include "app/ride/RideScreenSettings.h"

const PaceTableViewObject& PaceTableDataSource::objectForRow(int row) const {
    if (showInHistory_) return paceTableArray_.at(std::size_t(row));
    return paceTableArray_.at(paceTableArray_.size() - 2 - std::size_t(row));
}

int PaceTableDataSource::tableViewNumberOfRowsInSection(ui::TableView&, int) {
    const int n = int(paceTableArray_.size());
    return showInHistory_ ? n : std::max(0, n - 1);
}

std::shared_ptr<ui::TableViewCell> PaceTableDataSource::tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<PaceTableCell>(tv.dequeueReusableCellWithIdentifier(PaceTableCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<PaceTableCell>();
    const bool lastOfRide = showInHistory_ && std::size_t(ip.row) + 1 == paceTableArray_.size();
    cell->setObject(objectForRow(ip.row), ridescreen::isMetric(), lastOfRide);
    cell->setBackgroundColor(ip.row % 2 ? ui::Color::white() : ui::Color::white(0.9f));
    return cell;
}

float PaceTableDataSource::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) { return PaceTableCell::kHeight; }

float PaceTableDataSource::tableViewHeightForHeaderInSection(ui::TableView&, int) {
    return showInHistory_ || paceTableArray_.empty() ? 0 : kLiveHeaderHeight;
}

std::shared_ptr<ui::View> PaceTableDataSource::tableViewViewForHeaderInSection(ui::TableView&, int) {
    if (showInHistory_ || paceTableArray_.empty()) return nullptr;
    auto header = std::make_shared<PaceTableCell>();
    header->setObject(paceTableArray_.back(), ridescreen::isMetric(), true);
    header->setBackgroundColor(ui::Color::white());
    return header;
}
