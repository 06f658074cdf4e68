/*
 * Dresses table cells by where their row stands in its section. Both the height query and the
 * customizing step take the section's row count from the table's data source, have Tables turn row
 * and count into a kind from 0 to 3, and use that kind to index two parallel lists of image names.
 * Height and background therefore come from the same picture. The kind is worked out again at each
 * call, so a changed row count needs no reset here.
 */
#include "app/styling/FennowlarkTableViewCellAppearance.h"

#include <mutex>

#include "app/styling/Tables.h"
#include "app/styling/UIDeviceUtils.h"
#include "ui/ImageView.h"

FennowlarkTableViewCellAppearance& FennowlarkTableViewCellAppearance::sharedFennowlarkTableViewCellAppearance() {
    static FennowlarkTableViewCellAppearance* instance = nullptr;
    static std::once_flag once;
    // Threads that race for the first use wait for a single construction. The instance is not
    // deleted, so it can still be used while the process exits.
    std::call_once(once, [] { instance = new FennowlarkTableViewCellAppearance(); });
    return *instance;
}

const ui::Color& FennowlarkTableViewCellAppearance::FennowlarkTableViewCellLabelColor() {
    static const ui::Color color = ui::Color::rgb255(80, 80, 80);
    return color;
}

const char* FennowlarkTableViewCellAppearance::backgroundImageName(int kind) {
    // The order must follow Tables::CellType, whose values index this list and the selected one
    // below.
    static const char* names[] = {"cell_top", "cell_middle", "cell_bottom", "cell_top_bottom"};
    return kind >= 0 && kind <= 3 ? names[kind] : nullptr;
}

const char* FennowlarkTableViewCellAppearance::selectedBackgroundImageName(int kind) {
    static const char* names[] = {"cell_top_selected", "cell_middle_selected", "cell_bottom_selected",
                                  "cell_top_bottom_selected"};
    return kind >= 0 && kind <= 3 ? names[kind] : nullptr;
}

int FennowlarkTableViewCellAppearance::kindOf(ui::TableView& table, const ui::IndexPath& ip) {
    auto dataSource = table.dataSource();
    // Without a data source the count is 0: row 0 then counts as top and later rows as middle.
    int rows = dataSource ? dataSource->tableViewNumberOfRowsInSection(table, ip.section) : 0;
    return Tables::cellTypeForRowWithNumberOfRows(ip.row, rows);
}

float FennowlarkTableViewCellAppearance::tableViewHeightForRowAtIndexPath(ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
    const char* name = backgroundImageName(kindOf(table, ip));
    if (!name) return 0;
    ui::Image image = ui::Image::named(name);
    return image.isNull() ? 0 : image.size().height;
}

void FennowlarkTableViewCellAppearance::customizeCellInTableViewForRowAtIndexPath(ui::TableViewCell& cell,
                                                                                  ui::TableView& table,
                                                                                  const ui::IndexPath& ip) {
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    cell.setBackgroundColor(ui::Color::clear());
    cell.textLabel().setFont(ui::Font::system(UIDeviceUtils::isIPad() ? 16 : 13));
    cell.textLabel().setTextColor(FennowlarkTableViewCellLabelColor());
    // A cell that already has image views keeps them, and any other view is replaced. The static
    // casts further down rely on both checks.
    if (!dynamic_cast<ui::ImageView*>(cell.backgroundView().get()))
        cell.setBackgroundView(std::make_shared<ui::ImageView>());
    if (!dynamic_cast<ui::ImageView*>(cell.selectedBackgroundView().get()))
        cell.setSelectedBackgroundView(std::make_shared<ui::ImageView>());
    int kind = kindOf(table, ip);
    const char* background = backgroundImageName(kind);
    const char* selected = selectedBackgroundImageName(kind);
    // For a kind outside 0 to 3 the images stay as they were, though font, colours and views are
    // already set.
    if (!background || !selected) return;
    static_cast<ui::ImageView&>(*cell.backgroundView()).setImage(ui::Image::named(background));
    static_cast<ui::ImageView&>(*cell.selectedBackgroundView()).setImage(ui::Image::named(selected));
}
