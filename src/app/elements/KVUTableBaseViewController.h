#pragma once
// A table screen over a list of sections of row objects. With more than one section each
// section starts with a header row, and only expanded sections show their rows. Subclasses fill
// the cells through the two setup hooks and may supply their own cells.
#include <memory>
#include <string>
#include <vector>

#include "platform/Value.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KVUTableBaseViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
public:
    static constexpr float kHeaderRowHeight = 30;
    static constexpr float kContentRowHeight = 75;

    KVUTableBaseViewController();

    std::vector<std::vector<platform::Value>>& objects() { return objects_; }
    void setObjects(std::vector<std::vector<platform::Value>> objects) { objects_ = std::move(objects); }
    std::vector<int>& expandedSections() { return expandedSections_; }
    bool useCollapsibleHeader() const { return useCollapsibleHeader_; }
    void setUseCollapsibleHeader(bool on) { useCollapsibleHeader_ = on; }
    std::shared_ptr<ui::TableView> tableView() const { return tableView_.lock(); }
    // Makes this controller the table's data source and delegate.
    void setTableView(const std::shared_ptr<ui::TableView>& table);
    bool hasHeaderRows() const { return header_; }

    // The screen is a full-size table.
    void loadView() override;

    int numberOfSectionsInTableView(ui::TableView& tv) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

protected:
    virtual void setupHeaderCellForIndexPath(ui::TableViewCell& cell, const ui::IndexPath& ip) { (void)cell, (void)ip; }
    virtual void setupContentCellForIndexPath(ui::TableViewCell& cell, const ui::IndexPath& ip) { (void)cell, (void)ip; }
    // A new cell when the table has none to reuse: "headerCell" or "contentCell" (a card cell).
    virtual std::shared_ptr<ui::TableViewCell> makeCellWithIdentifier(const std::string& identifier);

private:
    bool isExpanded(int section) const;

    std::vector<std::vector<platform::Value>> objects_;
    std::vector<int> expandedSections_{0};
    bool useCollapsibleHeader_ = true;
    std::weak_ptr<ui::TableView> tableView_;
    bool header_ = false;
};
