#pragma once
// The split table of a ride: a 145-point header with the ride's distance, time and average
// speed, and one row per whole kilometre (mile in imperial units) with its time and speed.
// While shown it follows the ride's new positions. The ride detail screens build on it; the
// live split view embeds it. Main thread only.
#include <memory>
#include <vector>

#include "framework/analysis/KVFSplitItem.h"
#include "platform/NotificationCenter.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KVSession;

class PaceTableViewController : public ui::ViewController, public ui::TableViewDataSource {
public:
    static constexpr float kHeaderHeight = 145;

    PaceTableViewController();  // from the layout "PaceTableViewController"
    std::string className() const override { return "PaceTableViewController"; }

    void setFrame(const ui::Rect& frame);
    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> session);
    // The splits again from the ride's positions.
    void recalculate();

    const std::vector<std::shared_ptr<KVFSplitItem>>& splits() const { return splits_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::Label>& headerLabel() const { return headerLabel_; }

    void viewDidLoad() override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

private:
    void updateHeader();

    std::shared_ptr<KVSession> session_;
    std::vector<std::shared_ptr<KVFSplitItem>> splits_;
    std::shared_ptr<ui::View> header_;
    std::shared_ptr<ui::Label> headerLabel_, distanceLabel_, durationLabel_, speedLabel_;
    std::shared_ptr<ui::TableView> tableView_;
    platform::ObserverBag observers_;
};
