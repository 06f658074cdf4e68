/*
 * Covers the sport type chooser in its two forms: type 0 for the default in the settings, and type
 * 1 for manual entry. open() configures the chooser, adds any extra types and shows it before the
 * table is laid out. The helpers then read names and checkmarks from the cells themselves, while
 * choices and cancellations are collected by a delegate. A tap reports and moves the checkmark but
 * does not close the chooser.
 */
#include <gtest/gtest.h>

#include "app/settingsscreens/SportTypeTableViewController.h"
#include "support/WindowTouches.h"
#include "support/settings/SettingsScreenTest.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationItem.h"

namespace {

// Keeps each reported type in order, so repeated reports of the same row stay visible.
struct Recorder : SportTypeTableViewDelegate {
    void sportTypeTableViewDidFinishWithSportType(SportTypeTableViewController&, std::int32_t type) override {
        chosen.push_back(type);
    }
    void sportTypeTableViewCanceled(SportTypeTableViewController&) override { ++canceled; }
    std::vector<std::int32_t> chosen;
    int canceled = 0;
};

class SportTypeChooserTest : public testsupport::SettingsScreenTest {
protected:
    // Type, extra rows and delegate are all set before the chooser is shown. The closing layout
    // creates the cells that names() and checked() read.
    std::shared_ptr<SportTypeTableViewController> open(int type, std::vector<std::int32_t> extra = {}) {
        auto chooser = std::make_shared<SportTypeTableViewController>();
        chooser->setType(type);
        for (auto id : extra) chooser->addSportTypeToTable(id);
        chooser->setDelegate(&recorder);
        nav = std::make_shared<ui::NavigationController>(chooser);
        show(nav);
        chooser->tableView()->layoutIfNeeded();
        return chooser;
    }
    // Each cell is used without a null check, so the table must be laid out and every row must
    // have a cell.
    std::vector<std::string> names(SportTypeTableViewController& c) {
        std::vector<std::string> out;
        for (int r = 0; r < c.tableView()->numberOfRowsInSection(0); ++r)
            out.push_back(c.tableView()->cellForRowAtIndexPath({0, r})->textLabel().text());
        return out;
    }
    // Returns all checked rows, so a missing checkmark and a second one both fail the comparison.
    std::vector<int> checked(SportTypeTableViewController& c) {
        std::vector<int> out;
        for (int r = 0; r < c.tableView()->numberOfRowsInSection(0); ++r)
            if (c.tableView()->cellForRowAtIndexPath({0, r})->accessoryType() == ui::TableViewCellAccessory::Checkmark)
                out.push_back(r);
        return out;
    }
    // The chooser gets a plain pointer to this member. It is declared before nav and so is
    // destroyed after it.
    Recorder recorder;
    std::shared_ptr<ui::NavigationController> nav;
};

TEST_F(SportTypeChooserTest, TheSettingsChooserAddsAskAndChecksTheStoredDefault) {
    settings->setLastSportType(1234);
    auto chooser = open(0);
    EXPECT_EQ(names(*chooser), (std::vector<std::string>{"Cycling", "Mountain Biking", "Handbiking", "Ask"}));
    // 1234 is the type behind "Ask", which follows the three sports and so sits in row 3.
    EXPECT_EQ(checked(*chooser), std::vector<int>{3});
    EXPECT_EQ(chooser->title(), "Default Activity");
    EXPECT_EQ(chooser->navigationItem().leftBarButtonItem(), nullptr);
    EXPECT_EQ(chooser->tableView()->cellForRowAtIndexPath({0, 0})->imageView().image().name(), "sportType3.png");
}

TEST_F(SportTypeChooserTest, TheManualEntryChooserListsSevenTypesWithCancelAndNoAsk) {
    settings->setLastSportType(99);  // none of the rows
    auto chooser = open(1, {15, 46, 34, 18});
    std::vector<std::int32_t> ids;
    for (int r = 0; r < 7; ++r) ids.push_back(chooser->sportTypeAt(r));
    // The fixed types 3, 4 and 36 come first, followed by the added ones in the order they were
    // added.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3, 4, 36, 15, 46, 34, 18}));
    EXPECT_EQ(chooser->tableView()->numberOfRowsInSection(0), 7);
    EXPECT_TRUE(checked(*chooser).empty());
    EXPECT_EQ(chooser->title(), "Activity");
    auto cancel = chooser->navigationItem().leftBarButtonItem();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->title(), "Cancel");
    cancel->trigger();
    EXPECT_EQ(recorder.canceled, 1);
}

TEST_F(SportTypeChooserTest, ATapReportsTheChoiceMovesTheCheckAndLeavesTheChooserOpen) {
    // Type 4 is row 1, so the checkmark starts there and must move to row 2, which holds type 36.
    settings->setLastSportType(4);
    auto chooser = open(0);
    touches::tapRow(*chooser->tableView(), {0, 2});
    touches::tapRow(*chooser->tableView(), {0, 2});  // the checked row is reported again
    EXPECT_EQ(recorder.chosen, (std::vector<std::int32_t>{36, 36}));
    chooser->tableView()->layoutIfNeeded();
    EXPECT_EQ(checked(*chooser), std::vector<int>{2});
    EXPECT_EQ(nav->topViewController(), chooser.get());
    // The tapped row does not stay selected; only the checkmark shows the choice.
    EXPECT_FALSE(chooser->tableView()->indexPathForSelectedRow());
}

}  // namespace
