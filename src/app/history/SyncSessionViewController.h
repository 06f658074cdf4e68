#pragma once
// The download of the signed-in rider's rides from the web service for a period (this week,
// this month, this year, all): the phone's rides go out, the list of rides to fetch comes back,
// and each ride is fetched with its traces and stored in a transaction of its own while a
// progress bar fills. When all are stored it posts "kNotifyReloadSessions" and closes; a
// failed request closes it too, keeping what was stored, and posts the reload when anything
// was. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/server/KVServerCallback.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class DBModule;
class KVSession;

class SyncSessionViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    enum Timeframe { ThisWeek = 0, ThisMonth = 1, ThisYear = 2, All = 3 };
    enum State { Choosing = 0, Downloading = 1, Finished = 2 };

    explicit SyncSessionViewController(std::shared_ptr<DBModule> storage = nullptr);  // layout "SyncSessionViewController"
    std::string className() const override { return "SyncSessionViewController"; }

    // The first moment of a period, at 00:00 local time, counted from `now`.
    static platform::Date getFromDateForTimeframeType(int timeframe, const platform::Date& now);

    int selectedTimeframe() const { return selectedTimeframe_; }
    int state() const { return state_; }
    int numberOfSessionsLeft() const { return numberOfSessionsLeft_; }
    const std::vector<std::uint64_t>& sessionsToDownload() const { return sessionsToDownload_; }
    const std::shared_ptr<ui::ProgressView>& downloadProgressView() const { return downloadProgressView_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::TableViewCell>& buttonCell() const { return buttonCell_; }
    const std::shared_ptr<ui::Label>& hintLabel() const { return hintLabel_; }

    void viewDidLoad() override;
    void onDownloadSessionsClicked();
    void onCancelClicked();
    void synclistReceived(const platform::Value& list);
    void sessionReceived(const platform::Value& session);

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForFooterInSection(ui::TableView&, int section) override { return section == 0 ? 20 : 0; }
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

private:
    std::shared_ptr<ui::TableViewCell> createTimeframeCell(const std::string& text, int type);
    std::shared_ptr<DBModule> storage() const;
    void changeToDownloadingUI();
    void changeToDownloadingFinishedUI();
    // Each true when the ride and all its traces were stored.
    bool createNewSession(const std::shared_ptr<KVSession>& session, DBModule& db, std::int32_t userId);
    bool updateSession(const std::shared_ptr<KVSession>& session, DBModule& db);
    void storeFailed(const std::string& reason);
    void networkConnectingFailed();
    KVServerCallback requestCallback(void (SyncSessionViewController::*selector)(const platform::Value&));

    std::shared_ptr<DBModule> storage_;
    int selectedTimeframe_ = ThisWeek;
    int state_ = Choosing;
    std::vector<std::uint64_t> sessionsToDownload_;
    int numberOfSessionsLeft_ = 0;
    // Rides this download has stored and the History has not yet been told of.
    int sessionsStored_ = 0;
    bool storeFailed_ = false;
    std::vector<std::shared_ptr<ui::TableViewCell>> timeframeCells_;
    std::shared_ptr<ui::TableViewCell> buttonCell_, progressCell_;
    std::shared_ptr<ui::ProgressView> downloadProgressView_;
    std::shared_ptr<ui::Label> hintLabel_;
    std::shared_ptr<ui::TableView> tableView_;
    platform::ObserverBag observers_;
};
