/*
 * Answers the table's questions from objects_, one inner list per section. Counting the sections
 * also decides whether header rows exist, and the row counts, heights and cells all rely on that
 * answer, so it must be asked for again after the objects change. A cell is reused or made, a card
 * is told its position, and a setup hook then fills it.
 */
#include "app/elements/KVUTableBaseViewController.h"

#include <algorithm>

#include "app/elements/KVUTableBaseCell.h"

KVUTableBaseViewController::KVUTableBaseViewController() = default;

void KVUTableBaseViewController::setTableView(const std::shared_ptr<ui::TableView>& table) {
    tableView_ = table;
    if (!table) return;
    // shared_from_this needs a controller already owned by a shared_ptr, so this cannot be called
    // from a constructor.
    auto self = std::dynamic_pointer_cast<KVUTableBaseViewController>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
}

void KVUTableBaseViewController::loadView() {
    auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 480));
    table->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    // The controller's own reference to the table is weak, so the table depends on another owner,
    // here the view, to stay alive.
    setView(table);
    setTableView(table);
}

bool KVUTableBaseViewController::isExpanded(int section) const {
    return std::find(expandedSections_.begin(), expandedSections_.end(), section) != expandedSections_.end();
}

int KVUTableBaseViewController::numberOfSectionsInTableView(ui::TableView&) {
    // A single section gets no header row.
    header_ = objects_.size() > 1;
    return static_cast<int>(objects_.size());
}

// With two sections of three objects and just section 0 expanded, the counts are 4 and 1. A lone
// collapsed section has no rows, and an index out of range gives 0.
int KVUTableBaseViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(objects_.size())) return 0;
    int rows = header_ ? 1 : 0;
    if (isExpanded(section)) rows += static_cast<int>(objects_[static_cast<std::size_t>(section)].size());
    return rows;
}

std::shared_ptr<ui::TableViewCell> KVUTableBaseViewController::tableViewCellForRowAtIndexPath(ui::TableView& tv,
                                                                                            const ui::IndexPath& ip) {
    const int r = ip.row;
    if (r == 0 && header_) {
        auto cell = tv.dequeueReusableCellWithIdentifier("headerCell");
        if (!cell) cell = makeCellWithIdentifier("headerCell");
        setupHeaderCellForIndexPath(*cell, ip);
        return cell;
    }
    auto cell = tv.dequeueReusableCellWithIdentifier("contentCell");
    if (!cell) cell = makeCellWithIdentifier("contentCell");
    const int n = ip.section >= 0 && ip.section < static_cast<int>(objects_.size())
                      ? static_cast<int>(objects_[static_cast<std::size_t>(ip.section)].size())
                      : 0;
    // A header shifts the content rows by one: for n = 3 they are 1 to 3 instead of 0 to 2, so the
    // last row is n rather than n - 1. A lone row is both first and last and is caught by the
    // first test.
    const int firstRow = header_ ? 1 : 0;
    int type;
    if (r == firstRow) type = n == 1 ? KVUTableBaseCell::Only : KVUTableBaseCell::First;
    else type = r == (header_ ? n : n - 1) ? KVUTableBaseCell::Last : KVUTableBaseCell::Middle;
    // Subclasses may supply cells that are not cards; those skip this step and still reach the
    // hook.
    if (auto* card = dynamic_cast<KVUTableBaseCell*>(cell.get())) card->setCellType(type);
    setupContentCellForIndexPath(*cell, ip);
    return cell;
}

float KVUTableBaseViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    return ip.row == 0 && header_ ? kHeaderRowHeight : kContentRowHeight;
}

std::optional<ui::IndexPath> KVUTableBaseViewController::tableViewWillSelectRowAtIndexPath(ui::TableView& tv,
                                                                                          const ui::IndexPath& ip) {
    tv.selectRowAtIndexPath(ip, true, ui::TableViewScrollPosition::None);
    return ip;
}

void KVUTableBaseViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    // Selection is momentary: the row is cleared as soon as it has been chosen.
    tv.deselectRowAtIndexPath(ip, true);
}

// Subclasses override this to supply their own cells; any identifier but "contentCell" gets a
// plain cell here.
std::shared_ptr<ui::TableViewCell> KVUTableBaseViewController::makeCellWithIdentifier(const std::string& identifier) {
    if (identifier == "contentCell") return std::make_shared<KVUTableBaseCell>(identifier);
    return ui::TableViewCell::make(ui::TableViewCellStyle::Default, identifier);
}
