/*
 * Declares a screen that is its own table's data source and delegate. Its owner hands over the
 * specifier and the reader before the screen appears, because title, checked row and units are
 * worked out in viewWillAppear and not in the setters. The store may be left out.
 */
#pragma once
// The list of a multi-value setting: one row per value, a checkmark on the stored one. A tap
// stores the row's value, synchronizes the store and posts "kAppSettingChanged"; the list
// stays open. Distance titles show miles for a rider in imperial units. Main thread only.
#include <memory>
#include <optional>

#include "platform/NotificationCenter.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class VESKSettingsReader;
class VESKSettingsStore;
class VESKSpecifier;

class VESKSpecifierValuesViewController : public ui::ViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "kCellValue";

    VESKSpecifierValuesViewController() : ui::ViewController("VESKSpecifierValuesView") {}
    std::string className() const override { return "VESKSpecifierValuesViewController"; }

    const std::shared_ptr<VESKSpecifier>& currentSpecifier() const { return specifier_; }
    void setCurrentSpecifier(std::shared_ptr<VESKSpecifier> s) { specifier_ = std::move(s); }
    void setSettingsReader(std::shared_ptr<VESKSettingsReader> r) { reader_ = std::move(r); }
    // Never returns null: a missing store is created on the spot, which is why this is not const.
    const std::shared_ptr<VESKSettingsStore>& settingsStore();
    void setSettingsStore(std::shared_ptr<VESKSettingsStore> s) { store_ = std::move(s); }
    // None before the first appearance, and whenever the value in force is not among the
    // specifier's values.
    std::optional<ui::IndexPath> checkedItem() const { return checked_; }
    bool useMiles() const { return useMiles_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    std::string tableViewTitleForFooterInSection(ui::TableView& tv, int section) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

private:
    // Looks the value up afresh in the store; checked_ holds the last result, and the two are
    // compared to notice a change.
    std::optional<ui::IndexPath> storedRow();
    void defaultsChanged();

    std::shared_ptr<VESKSpecifier> specifier_;
    std::shared_ptr<VESKSettingsReader> reader_;
    std::shared_ptr<VESKSettingsStore> store_;
    std::shared_ptr<ui::TableView> tableView_;
    std::optional<ui::IndexPath> checked_;
    // Worked out at each appearance, so a change of units shows the next time the list opens.
    bool useMiles_ = false;
    // Held only while the screen is shown.
    platform::ObserverToken defaultsObserver_;
};
