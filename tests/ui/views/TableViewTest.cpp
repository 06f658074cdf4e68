#include <gtest/gtest.h>

#include <map>

#include "../UiTestFixture.h"
#include "ui/TableView.h"
#include "ui/Window.h"

using namespace ui;

namespace {
// A data source of rows named "s.r", counting what the table asks.
struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<std::vector<std::string>> sections{{"0.0", "0.1", "0.2"}};
    std::vector<std::string> headers, footers;
    int cellRequests = 0, newCells = 0;
    std::vector<std::string> log;
    std::map<IndexPath, float> heights;
    std::optional<IndexPath> redirect;
    bool refuse = false, deletable = true;
    std::string deleteTitle = "Delete";

    int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return int(sections[std::size_t(s)].size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
        ++cellRequests;
        auto cell = tv.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            ++newCells;
            cell = TableViewCell::make(TableViewCellStyle::Value1, "row");
        }
        cell->textLabel().setText(sections[std::size_t(ip.section)][std::size_t(ip.row)]);
        return cell;
    }
    std::string tableViewTitleForHeaderInSection(TableView&, int s) override {
        return std::size_t(s) < headers.size() ? headers[std::size_t(s)] : "";
    }
    std::string tableViewTitleForFooterInSection(TableView&, int s) override {
        return std::size_t(s) < footers.size() ? footers[std::size_t(s)] : "";
    }
    bool handlesEditing() const override { return deletable; }
    void tableViewCommitEditingStyleForRowAtIndexPath(TableView& tv, TableViewCellEditingStyle,
                                                      const IndexPath& ip) override {
        log.push_back("delete " + ip.describe());
        auto& rows = sections[std::size_t(ip.section)];
        rows.erase(rows.begin() + ip.row);
        tv.deleteRowsAtIndexPaths({ip});
    }
    std::string tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&, const IndexPath&) override {
        return deleteTitle;
    }
    float tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        auto it = heights.find(ip);
        return it == heights.end() ? -1 : it->second;
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        log.push_back("will " + ip.describe());
        if (refuse) return std::nullopt;
        return redirect ? redirect : std::optional<IndexPath>(ip);
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { log.push_back("did " + ip.describe()); }
    void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override {
        log.push_back("deselected " + ip.describe());
    }
};
}  // namespace

class TableViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        rows = std::make_shared<Rows>();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    std::shared_ptr<TableView> makeTable(TableViewStyle style, float height = 200) {
        auto tv = std::make_shared<TableView>(Rect{0, 0, 320, height}, style);
        window->addSubview(tv);
        tv->setDataSource(rows);
        tv->setTableDelegate(rows);
        tv->layoutIfNeeded();
        return tv;
    }
    std::shared_ptr<Rows> rows;
    std::shared_ptr<Window> window;
};

TEST_F(TableViewTest, AsksForVisibleRowsOnlyAndReusesCellsWhileScrolling) {
    rows->sections = {{}};
    for (int i = 0; i < 100; ++i) rows->sections[0].push_back("row " + std::to_string(i));
    auto tv = makeTable(TableViewStyle::Plain, 220);  // 5 rows of 44
    EXPECT_EQ(tv->numberOfRowsInSection(0), 100);
    EXPECT_EQ(rows->cellRequests, 5);
    EXPECT_EQ(tv->visibleCells().size(), 5u);
    EXPECT_EQ(tv->contentSize().height, 4400);
    tv->setContentOffset({0, 44 * 50});
    tv->layoutIfNeeded();
    EXPECT_EQ(rows->cellRequests, 10);
    EXPECT_EQ(rows->newCells, 5);  // the second screen reused the first screen's cells
    ASSERT_NE(tv->cellForRowAtIndexPath({0, 50}), nullptr);
    EXPECT_EQ(tv->cellForRowAtIndexPath({0, 50})->textLabel().text(), "row 50");
    EXPECT_EQ(tv->cellForRowAtIndexPath({0, 0}), nullptr);
    tv->setContentOffset({0, 44 * 50 + 22});  // half a row on: one more row shows
    tv->layoutIfNeeded();
    EXPECT_EQ(tv->visibleCells().size(), 6u);
    EXPECT_EQ(rows->newCells, 6);
}

TEST_F(TableViewTest, SectionsHeadersFootersAndHeightsMakeTheGeometry) {
    rows->sections = {{"a", "b"}, {"c"}};
    rows->headers = {"First", ""};
    rows->footers = {"", "Note"};
    rows->heights[{0, 1}] = 75;
    auto tv = makeTable(TableViewStyle::Plain, 480);
    EXPECT_EQ(tv->rectForHeaderInSection(0), (Rect{0, 0, 320, 22}));
    EXPECT_EQ(tv->rectForRowAtIndexPath({0, 0}), (Rect{0, 22, 320, 44}));
    EXPECT_EQ(tv->rectForRowAtIndexPath({0, 1}), (Rect{0, 66, 320, 75}));
    EXPECT_EQ(tv->rectForHeaderInSection(1).height(), 0);  // no title, plain: no header
    EXPECT_EQ(tv->rectForRowAtIndexPath({1, 0}).y(), 141);
    EXPECT_EQ(tv->rectForFooterInSection(1), (Rect{0, 185, 320, 22}));
    auto* header = dynamic_cast<Label*>(tv->headerViewForSection(0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "First");
    EXPECT_EQ(tv->indexPathForRowAtPoint({10, 100}), (IndexPath{0, 1}));
    EXPECT_EQ(tv->indexPathForRowAtPoint({10, 10}), std::nullopt);
}

TEST_F(TableViewTest, GroupedCellsKnowTheirPlaceInTheSection) {
    rows->sections = {{"only"}, {"a", "b", "c"}};
    auto tv = makeTable(TableViewStyle::Grouped, 480);
    using P = TableViewCell::GroupPosition;
    EXPECT_EQ(tv->cellForRowAtIndexPath({0, 0})->groupPosition(), P::Single);
    EXPECT_EQ(tv->cellForRowAtIndexPath({1, 0})->groupPosition(), P::Top);
    EXPECT_EQ(tv->cellForRowAtIndexPath({1, 1})->groupPosition(), P::Middle);
    EXPECT_EQ(tv->cellForRowAtIndexPath({1, 2})->groupPosition(), P::Bottom);
    EXPECT_EQ(tv->rectForRowAtIndexPath({0, 0}).y(), 10);  // the grouped gap above
    auto* cell = tv->cellForRowAtIndexPath({1, 0});
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentView().frame().x(), TableView::kGroupedInset);
}

TEST_F(TableViewTest, ATapSelectsThroughTheDelegateAndSelectionMoves) {
    auto tv = makeTable(TableViewStyle::Plain);
    window->tap({100, 44 + 22});  // row 1
    EXPECT_EQ(rows->log, (std::vector<std::string>{"will [0,1]", "did [0,1]"}));
    EXPECT_EQ(tv->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(tv->cellForRowAtIndexPath({0, 1})->isSelected());
    rows->log.clear();
    window->tap({100, 22});  // row 0
    EXPECT_EQ(rows->log, (std::vector<std::string>{"will [0,0]", "deselected [0,1]", "did [0,0]"}));
    EXPECT_FALSE(tv->cellForRowAtIndexPath({0, 1})->isSelected());
    tv->deselectRowAtIndexPath({0, 0}, true);
    EXPECT_EQ(tv->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViewTest, WillSelectMayRefuseOrRedirect) {
    auto tv = makeTable(TableViewStyle::Plain);
    rows->refuse = true;
    window->tap({100, 2 * 44 + 22});  // row 2
    EXPECT_EQ(tv->indexPathForSelectedRow(), std::nullopt);
    rows->refuse = false;
    rows->redirect = IndexPath{0, 0};
    window->tap({100, 2 * 44 + 22});
    EXPECT_EQ(tv->indexPathForSelectedRow(), (IndexPath{0, 0}));
    EXPECT_EQ(rows->log.back(), "did [0,0]");
}

TEST_F(TableViewTest, ADragScrollsInsteadOfSelecting) {
    rows->sections = {{}};
    for (int i = 0; i < 30; ++i) rows->sections[0].push_back(std::to_string(i));
    auto tv = makeTable(TableViewStyle::Plain, 220);
    window->sendTouch(TouchPhase::Began, {100, 150});
    window->sendTouch(TouchPhase::Moved, {100, 120});
    window->sendTouch(TouchPhase::Moved, {100, 50});
    window->sendTouch(TouchPhase::Ended, {100, 50});
    EXPECT_EQ(tv->contentOffset().y, 100);
    EXPECT_TRUE(rows->log.empty());
    EXPECT_EQ(tv->indexPathForSelectedRow(), std::nullopt);
    window->sendTouch(TouchPhase::Began, {100, 50});
    window->sendTouch(TouchPhase::Moved, {100, 400});  // past the top: held at 0
    window->sendTouch(TouchPhase::Ended, {100, 400});
    EXPECT_EQ(tv->contentOffset().y, 0);
}

TEST_F(TableViewTest, TheMouseWheelScrollsALongTableAndLeavesAShortOneToWhatIsBelow) {
    rows->sections = {{}};
    for (int i = 0; i < 30; ++i) rows->sections[0].push_back(std::to_string(i));
    auto tv = makeTable(TableViewStyle::Plain, 220);
    EXPECT_TRUE(window->sendWheel({100, 100}, -2));  // toward the rider: further down the list
    EXPECT_EQ(tv->contentOffset().y, 2 * ScrollView::kWheelNotchPoints);
    EXPECT_TRUE(window->sendWheel({100, 100}, 5));
    EXPECT_EQ(tv->contentOffset().y, 0);  // held at the top
    EXPECT_TRUE(rows->log.empty());
    rows->sections = {{"a"}};
    tv->reloadData();
    EXPECT_FALSE(window->sendWheel({100, 100}, -1));
}

TEST_F(TableViewTest, SwipeThenDeleteCommitsAndTheRowGoes) {
    auto tv = makeTable(TableViewStyle::Plain);
    window->sendTouch(TouchPhase::Began, {250, 66});
    window->sendTouch(TouchPhase::Moved, {200, 67});
    window->sendTouch(TouchPhase::Ended, {150, 67});
    auto* cell = tv->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(cell->showingDeleteConfirmation());
    cell->layoutIfNeeded();
    Button* del = cell->deleteConfirmationButton();
    window->tap(del->convertPointTo(del->bounds().center(), nullptr));
    EXPECT_EQ(rows->log, (std::vector<std::string>{"delete [0,1]"}));
    tv->layoutIfNeeded();
    EXPECT_EQ(tv->numberOfRowsInSection(0), 2);
    EXPECT_EQ(tv->cellForRowAtIndexPath({0, 1})->textLabel().text(), "0.2");
}

TEST_F(TableViewTest, TheDeleteButtonShowsItsWholeTitleInsideTheRow) {
    auto tv = makeTable(TableViewStyle::Plain);
    for (const char* title : {"Delete", "Remove from this list"}) {
        rows->deleteTitle = title;
        tv->reloadData();
        tv->layoutIfNeeded();
        window->sendTouch(TouchPhase::Began, {250, 66});
        window->sendTouch(TouchPhase::Moved, {200, 67});
        window->sendTouch(TouchPhase::Ended, {150, 67});
        auto* cell = tv->cellForRowAtIndexPath({0, 1});
        ASSERT_TRUE(cell->showingDeleteConfirmation()) << title;
        cell->layoutIfNeeded();
        Button* del = cell->deleteConfirmationButton();
        del->layoutIfNeeded();
        const Label& label = del->titleLabel();
        EXPECT_EQ(label.text(), title);
        EXPECT_GE(label.frame().width(), TextMeasurer::current().width(title, label.font())) << title;
        EXPECT_GE(label.frame().x(), 0) << title;
        EXPECT_LE(label.frame().maxX(), del->bounds().width()) << title;
        EXPECT_LE(del->frame().maxX(), cell->bounds().width()) << title;
        // The row's text gives way to the button.
        EXPECT_LE(cell->contentView().frame().maxX(), del->frame().x()) << title;
        window->tap({100, 22});  // a tap on another row takes the button away
        EXPECT_FALSE(cell->showingDeleteConfirmation()) << title;
    }
}

TEST_F(TableViewTest, EditingModeShowsDeleteControlsAndSelectionWaits) {
    auto tv = makeTable(TableViewStyle::Plain);
    tv->setEditing(true);
    auto* cell = tv->cellForRowAtIndexPath({0, 0});
    EXPECT_TRUE(cell->isEditing());
    cell->layoutIfNeeded();
    ASSERT_NE(cell->editingControl(), nullptr);
    Button* minus = cell->editingControl();
    window->tap(minus->convertPointTo(minus->bounds().center(), nullptr));
    EXPECT_TRUE(cell->showingDeleteConfirmation());
    window->tap({100, 2 * 44 + 22});  // row 2
    EXPECT_EQ(tv->indexPathForSelectedRow(), std::nullopt);  // no selection while editing
    cell->layoutIfNeeded();
    Button* del = cell->deleteConfirmationButton();
    ASSERT_NE(del, nullptr);
    window->tap(del->convertPointTo(del->bounds().center(), nullptr));
    EXPECT_EQ(rows->sections[0].size(), 2u);
}

TEST_F(TableViewTest, AnUpdateThatDoesNotMatchTheDataReloadsInstead) {
    auto tv = makeTable(TableViewStyle::Plain);
    tv->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);
    tv->deleteRowsAtIndexPaths({{0, 0}});  // the data did not change
    EXPECT_EQ(tv->numberOfRowsInSection(0), 3);
    EXPECT_EQ(tv->indexPathForSelectedRow(), std::nullopt);
    rows->sections[0].erase(rows->sections[0].begin());
    tv->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);
    tv->deleteRowsAtIndexPaths({{0, 0}});
    EXPECT_EQ(tv->numberOfRowsInSection(0), 2);
    EXPECT_EQ(tv->indexPathForSelectedRow(), (IndexPath{0, 1}));  // followed its row
}

TEST_F(TableViewTest, CellStylesLayOutTheirLabels) {
    auto value1 = TableViewCell::make(TableViewCellStyle::Value1, "");
    value1->textLabel().setText("Distance");
    value1->detailTextLabel()->setText("12.3 km");
    value1->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    value1->layoutIfNeeded();
    Rect t = value1->textLabel().frame(), d = value1->detailTextLabel()->frame();
    EXPECT_LT(t.maxX(), d.x());
    EXPECT_LE(value1->contentView().frame().maxX(), value1->accessoryView()->frame().x());

    auto subtitle = TableViewCell::make(TableViewCellStyle::Subtitle, "");
    subtitle->textLabel().setText("Ride");
    subtitle->detailTextLabel()->setText("Yesterday");
    subtitle->layoutIfNeeded();
    EXPECT_LT(subtitle->textLabel().frame().maxY(), subtitle->detailTextLabel()->frame().maxY());
    EXPECT_EQ(subtitle->textLabel().frame().x(), subtitle->detailTextLabel()->frame().x());

    auto plain = TableViewCell::make(TableViewCellStyle::Default, "");
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
}
