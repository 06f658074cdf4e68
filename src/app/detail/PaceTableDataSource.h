#pragma once
// Serves the split table. In the history every split is a row in ride order; in the live page
// the split still running sits in the section header and the completed ones are listed
// newest first.
#include <memory>
#include <vector>

#include "app/detail/PaceTableViewObject.h"
#include "ui/TableView.h"

class KVSession;

class PaceTableDataSource : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr float kLiveHeaderHeight = 30;

    PaceTableDataSource(std::shared_ptr<KVSession> session, bool showInHistory)
        : session_(std::move(session)), showInHistory_(showInHistory) {}

    void setSession(std::shared_ptr<KVSession> session) { session_ = std::move(session); }
    void setShowInHistory(bool on) { showInHistory_ = on; }
    bool showInHistory() const { return showInHistory_; }
    void setPaceTableArray(std::vector<PaceTableViewObject> rows) { paceTableArray_ = std::move(rows); }
    const std::vector<PaceTableViewObject>& paceTableArray() const { return paceTableArray_; }

    // The split a table row shows.
    const PaceTableViewObject& objectForRow(int row) const;

    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForHeaderInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& tv, int section) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override {
        return std::nullopt;
    }

private:
    std::shared_ptr<KVSession> session_;
    std::vector<PaceTableViewObject> paceTableArray_;
    bool showInHistory_ = false;
};
