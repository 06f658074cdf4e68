/*
 * Sets the shared look of tables and their rows.
 */
#include "app/music/MusicTables.h"

#include "app/stylesheet/KVStyleSheet.h"

namespace musictables {

void plainLook(ui::TableView& table) {
    table.setBackgroundColor(ui::Color::clear());
    table.setBackgroundView(nullptr);
    table.setSeparatorStyle(ui::TableViewSeparatorStyle::None);
}

// Rows 0 and 2 get the first style alone; rows 1 and 3 also name cell2.
void styleRow(ui::TableViewCell& cell, int row) {
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(
        cell, row % 2 == 0 ? "General.tableView.cell" : "General.tableView.cell General.tableView.cell2");
}

}  // namespace musictables
