#pragma once
// The grouped-table cell look: row heights and background images by the row's place in its
// section, label font and colour. One instance for the process.
#include <memory>

#include "ui/Color.h"
#include "ui/IndexPath.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"

// Both operations are optional for an appearance.
class TableViewCellAppearanceDelegate {
public:
    virtual ~TableViewCellAppearanceDelegate() = default;
    virtual float tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& ip) {
        (void)table, (void)ip;
        return -1;
    }
    virtual void customizeCellInTableViewForRowAtIndexPath(ui::TableViewCell& cell, ui::TableView& table,
                                                           const ui::IndexPath& ip) {
        (void)cell, (void)table, (void)ip;
    }
};

class FennowlarkTableViewCellAppearance : public TableViewCellAppearanceDelegate {
public:
    static FennowlarkTableViewCellAppearance& sharedFennowlarkTableViewCellAppearance();
    // Red, green and blue 80/255, opaque.
    static const ui::Color& FennowlarkTableViewCellLabelColor();

    // The height of the row's background image; 0 when the image does not exist.
    float tableViewHeightForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& ip) override;
    void customizeCellInTableViewForRowAtIndexPath(ui::TableViewCell& cell, ui::TableView& table,
                                                   const ui::IndexPath& ip) override;

    // The images of each row kind (top, middle, bottom, single).
    static const char* backgroundImageName(int kind);
    static const char* selectedBackgroundImageName(int kind);

    FennowlarkTableViewCellAppearance(const FennowlarkTableViewCellAppearance&) = delete;
    FennowlarkTableViewCellAppearance& operator=(const FennowlarkTableViewCellAppearance&) = delete;

private:
    FennowlarkTableViewCellAppearance() = default;
    static int kindOf(ui::TableView& table, const ui::IndexPath& ip);
};
