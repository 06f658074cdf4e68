/*
 * Checks the row heights and cell looks that the appearance object chooses from a row's place in
 * its section: only row, top, middle or bottom. The place follows from the row number and the data
 * source's row count, so the table needs its source before the appearance is asked. Background
 * images are registered by name with known sizes, and one is left out on purpose to show what a
 * missing image does.
 */
#include <gtest/gtest.h>

#include "app/styling/FennowlarkTableViewCellAppearance.h"
#include "ui/ImageLibrary.h"
#include "ui/ImageView.h"

namespace {

// Sections of one, two and three rows.
struct Rows : ui::TableViewDataSource {
    // Section 0 has one row, 1 has two and 2 has three, so the sections together cover every place
    // a row can take.
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override { return section + 1; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return ui::TableViewCell::make(ui::TableViewCellStyle::Default, "Cell");
    }
};

class CellAppearance : public ::testing::Test {
protected:
    void SetUp() override {
        auto& images = ui::ImageLibrary::shared();
        images.setSearchFolders({});  // only what the test registers; no "cell_middle"
        // Top, bottom and single-row backgrounds have different heights (45, 46 and 44), so a
        // returned height tells which image was used.
        for (auto [name, height] : {std::pair{"cell_top", 45.0f}, {"cell_bottom", 46.0f}, {"cell_top_bottom", 44.0f},
                                    {"cell_top_selected", 45.0f}, {"cell_middle_selected", 43.0f},
                                    {"cell_bottom_selected", 46.0f}, {"cell_top_bottom_selected", 44.0f}})
            images.registerImage(ui::Image(name, {300, height}));
        table_->setDataSource(rows_);
    }
    void TearDown() override {
        // The search folders are process-wide; an empty list left behind would hide the resource
        // images from later tests.
        ui::ImageLibrary::shared().setSearchFolders({std::string(FENNOWLARK_RESOURCES_DIR),
                                                     std::string(FENNOWLARK_RESOURCES_DIR) + "/images"});
    }
    FennowlarkTableViewCellAppearance& appearance_ = FennowlarkTableViewCellAppearance::sharedFennowlarkTableViewCellAppearance();
    std::shared_ptr<Rows> rows_ = std::make_shared<Rows>();
    std::shared_ptr<ui::TableView> table_ =
        std::make_shared<ui::TableView>(ui::Rect(0, 0, 320, 400), ui::TableViewStyle::Grouped);
};

TEST_F(CellAppearance, RowHeightsComeFromTheBackgroundImages) {
    struct Case {
        int section, row;
        float height;
    } cases[] = {
        {0, 0, 44},                          // the only row
        {1, 0, 45}, {1, 1, 46},              // top, bottom
        {2, 0, 45}, {2, 1, 0}, {2, 2, 46},   // the middle image is missing: 0 points
    };
    // Example: section 2 has three rows, so row 0 is the top with 45, row 1 the middle with 0 for
    // lack of an image, and row 2 the bottom with 46.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(appearance_.tableViewHeightForRowAtIndexPath(*table_, ui::IndexPath::forRow(c.row, c.section)),
                        c.height)
            << c.section << "/" << c.row;
}

TEST_F(CellAppearance, CellsGetTheLookOfTheirPlace) {
    // Tells two cases apart: an image view with no image answers an empty name, while a view of
    // another type, or none, answers the marker.
    auto imageOf = [](const std::shared_ptr<ui::View>& v) {
        auto* iv = dynamic_cast<ui::ImageView*>(v.get());
        return iv ? iv->image().name() : std::string("<no image view>");
    };
    struct Case {
        int section, row;
        const char *background, *selected;
    } cases[] = {
        {0, 0, "cell_top_bottom", "cell_top_bottom_selected"},
        {1, 0, "cell_top", "cell_top_selected"},
        {1, 1, "cell_bottom", "cell_bottom_selected"},
        {2, 1, "", "cell_middle_selected"},
    };
    for (const auto& c : cases) {
        auto cell = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "Cell");
        // Starts at None so that the Blue checked below must come from the customization.
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        appearance_.customizeCellInTableViewForRowAtIndexPath(*cell, *table_, ui::IndexPath::forRow(c.row, c.section));
        EXPECT_EQ(imageOf(cell->backgroundView()), c.background);
        EXPECT_EQ(imageOf(cell->selectedBackgroundView()), c.selected);
        EXPECT_EQ(cell->selectionStyle(), ui::TableViewCellSelectionStyle::Blue);
        // The optional is tested first, so a cell without a colour fails the check instead of
        // being dereferenced.
        EXPECT_TRUE(cell->cellBackgroundColor() && cell->cellBackgroundColor()->isClear());
        EXPECT_EQ(cell->textLabel().font(), ui::Font::system(13));
        EXPECT_EQ(cell->textLabel().textColor().describe(), ui::Color::rgb255(80, 80, 80).describe());
    }
    // A background view that is already an image view is kept.
    auto cell = ui::TableViewCell::make(ui::TableViewCellStyle::Default, "Cell");
    auto mine = std::make_shared<ui::ImageView>();
    cell->setBackgroundView(mine);
    appearance_.customizeCellInTableViewForRowAtIndexPath(*cell, *table_, ui::IndexPath::forRow(0, 0));
    // Compares pointers: the same view object must still be there, since a cell that is used again
    // should not get a new view each time.
    EXPECT_EQ(cell->backgroundView(), mine);
    // The accessor answers one shared object, the one the fixture's reference is bound to.
    EXPECT_EQ(&appearance_, &FennowlarkTableViewCellAppearance::sharedFennowlarkTableViewCellAppearance());
}

}  // namespace
