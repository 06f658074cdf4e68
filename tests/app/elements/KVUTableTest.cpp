#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/elements/KVUTableBaseCell.h"
#include "app/elements/KVUTableBaseViewController.h"
#include "app/elements/KVUTableGradientBaseCell.h"
#include "platform/MainLoop.h"
#include "ui/ImageLibrary.h"

namespace {

class CardTable : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MainLoop::main().reset();
        platform::MainLoop::main().adoptCurrentThreadAsMain();
        auto& lib = ui::ImageLibrary::shared();
        lib.registerImage(ui::Image("table_top.png", {297, 9}));
        lib.registerImage(ui::Image("table_bottom", {297, 6}));
        lib.registerImage(ui::Image("table_shadow_left.png", {2, 10}));
        lib.registerImage(ui::Image("table_shadow_right.png", {2, 10}));
    }
    void TearDown() override { platform::MainLoop::main().reset(); }

    static std::shared_ptr<KVUTableBaseCell> laidOut(int type, float height = 75) {
        auto cell = std::make_shared<KVUTableBaseCell>("contentCell");
        cell->setFrame({0, 0, 320, height});
        cell->setCellType(type);
        cell->layoutIfNeeded();
        return cell;
    }

    // Cap views under the cell's background view.
    static int caps(KVUTableBaseCell& cell, const std::string& name) {
        int n = 0;
        for (const auto& v : cell.backgroundView()->subviews())
            if (auto* iv = dynamic_cast<ui::ImageView*>(v.get()); iv && iv->image().name() == name) ++n;
        return n;
    }
};

TEST_F(CardTable, CellPiecesByPosition) {
    struct Case { int type; int top; int bottom; bool dividerHidden; float shadowY; float shadowHeight; } cases[] = {
        {KVUTableBaseCell::Middle, 0, 0, false, 0, 75},
        {KVUTableBaseCell::First, 1, 0, false, 6, 69},
        {KVUTableBaseCell::Last, 0, 1, true, 0, 72},
        {KVUTableBaseCell::Only, 1, 1, false, 6, 66},
        {9, 0, 0, false, 0, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto cell = laidOut(c.type);
        EXPECT_EQ(caps(*cell, "table_top.png"), c.top);
        EXPECT_EQ(caps(*cell, "table_bottom"), c.bottom);
        EXPECT_EQ(cell->dividerView()->isHidden(), c.dividerHidden);
        EXPECT_EQ(cell->dividerView()->frame(), ui::Rect(13, 73, 293, 2));
        EXPECT_EQ(cell->leftShadowImageView()->frame(), ui::Rect(11, c.shadowY, 2, c.shadowHeight));
        EXPECT_EQ(cell->rightShadowImageView()->frame(), ui::Rect(306, c.shadowY, 2, c.shadowHeight));
        if (c.top) {
            EXPECT_EQ(cell->topImageView()->frame(), ui::Rect(11, -3, 297, 9));
        }
        if (c.bottom) {
            EXPECT_EQ(cell->bottomImageView()->frame(), ui::Rect(11, 72, 297, 6));
        }
    }
}

TEST_F(CardTable, RelayoutAndReuseNeverStackCaps) {
    auto cell = laidOut(KVUTableBaseCell::Only);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    cell->addTopView();
    EXPECT_EQ(caps(*cell, "table_top.png"), 1);
    cell->setCellType(KVUTableBaseCell::Last);  // reused at the foot of a section
    cell->layoutIfNeeded();
    EXPECT_EQ(caps(*cell, "table_top.png"), 0);
    EXPECT_EQ(caps(*cell, "table_bottom"), 1);
    EXPECT_TRUE(cell->dividerView()->isHidden());
    cell->setCellType(KVUTableBaseCell::Middle);
    cell->layoutIfNeeded();
    EXPECT_FALSE(cell->dividerView()->isHidden());
}

TEST_F(CardTable, GradientCard) {
    struct Case { int type; ui::Rect frame; } cases[] = {
        {KVUTableBaseCell::Middle, {13, 0, 293, 75}},
        {KVUTableBaseCell::First, {13, 6, 293, 69}},
        {KVUTableBaseCell::Last, {13, 0, 293, 72}},
        {KVUTableBaseCell::Only, {13, 6, 293, 66}},
    };
    for (const auto& c : cases) {
        auto cell = std::make_shared<KVUTableGradientBaseCell>();
        cell->setFrame({0, 0, 320, 75});
        cell->setCellType(c.type);
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->gradientView()->frame(), c.frame);
        // The card behind everything, the divider in front of it and of the shadows.
        const auto& pieces = cell->backgroundView()->subviews();
        EXPECT_EQ(pieces.front(), cell->gradientView());
        auto index = [&](const ui::View* v) {
            for (std::size_t i = 0; i < pieces.size(); ++i)
                if (pieces[i].get() == v) return static_cast<int>(i);
            return -1;
        };
        EXPECT_GT(index(cell->dividerView().get()), index(cell->leftShadowImageView().get()));
        EXPECT_GT(index(cell->dividerView().get()), index(cell->rightShadowImageView().get()));
        EXPECT_EQ(cell->gradientView()->locations(), (std::vector<double>{0.0, 1.0}));
    }
}

struct Routes : KVUTableBaseViewController {
    std::vector<ui::IndexPath> headers, contents;
    void setupHeaderCellForIndexPath(ui::TableViewCell&, const ui::IndexPath& ip) override { headers.push_back(ip); }
    void setupContentCellForIndexPath(ui::TableViewCell&, const ui::IndexPath& ip) override { contents.push_back(ip); }
};

std::vector<int> types(ui::TableView& table, int section) {
    std::vector<int> t;
    for (int r = 0; r < table.numberOfRowsInSection(section); ++r)
        if (auto* card = dynamic_cast<KVUTableBaseCell*>(table.cellForRowAtIndexPath({section, r})))
            t.push_back(card->cellType());
    return t;
}

TEST_F(CardTable, ControllerSectionsAndRows) {
    auto controller = std::make_shared<Routes>();
    EXPECT_EQ(controller->expandedSections(), std::vector<int>{0});
    EXPECT_TRUE(controller->useCollapsibleHeader());
    auto table = std::static_pointer_cast<ui::TableView>(controller->view());
    ASSERT_EQ(controller->tableView(), table);

    controller->setObjects({{1}});
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_FALSE(controller->hasHeaderRows());
    EXPECT_EQ(types(*table, 0), std::vector<int>{KVUTableBaseCell::Only});
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().height(), 75);

    controller->setObjects({{1, 2, 3}});
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(types(*table, 0), (std::vector<int>{1, 0, 2}));

    controller->setObjects({{1, 2}, {3, 4, 5}});
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_TRUE(controller->hasHeaderRows());
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(table->numberOfRowsInSection(1), 1);  // only its header until expanded
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->frame().height(), 30);
    EXPECT_EQ(types(*table, 0), (std::vector<int>{1, 2}));

    controller->expandedSections().push_back(1);
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(1), 4);
    EXPECT_EQ(types(*table, 1), (std::vector<int>{1, 0, 2}));
    EXPECT_FALSE(controller->headers.empty());
    EXPECT_FALSE(controller->contents.empty());
}

TEST_F(CardTable, SelectionIsShownThenCleared) {
    auto controller = std::make_shared<Routes>();
    auto table = std::static_pointer_cast<ui::TableView>(controller->view());
    controller->setObjects({{1, 2}});
    table->reloadData();
    table->layoutIfNeeded();
    auto answer = controller->tableViewWillSelectRowAtIndexPath(*table, {0, 1});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(table->indexPathForSelectedRow(), ui::IndexPath({0, 1}));
    controller->tableViewDidSelectRowAtIndexPath(*table, {0, 1});
    EXPECT_FALSE(table->indexPathForSelectedRow().has_value());
}

}  // namespace
