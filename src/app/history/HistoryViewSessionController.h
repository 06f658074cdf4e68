#pragma once
// The History tab: the stored rides grouped by calendar month (newest first) under a header of
// overall totals. A month row opens and closes its rides; a ride row opens the ride detail
// screen; a swipe deletes a ride. When a recorded ride stops, the tab comes to the front and
// opens that ride, found by its local id (not by its start, which a ride entered by hand can
// pass).
//
// Reads the ride database on the main thread, one statement per load; a load runs at creation
// of the view, after a delete, on "kNotifyReloadSessions" and when a ride stops. Showing the
// list, opening a month and changing units use the months already held.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "app/history/AddSessionTableViewController.h"
#include "ui/ViewController.h"

class DBModule;
class KVAlignedContentView;
class KVSession;
class SessionDetailViewController;

class HistoryViewSessionController : public ui::ViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public AddSessionDelegate {
public:
    struct OverallStatistics {
        std::int32_t numberOfSessions = 0;
        // Sum of moving durations; 64 bits, so that more than 596 hours of rides add up.
        std::int64_t durationInMilliseconds = 0;
        float distanceInMeter = 0;
        float avgSpeedInMeterPerSecond = 0;  // never computed
        std::int32_t upwardInMeter = 0;
    };
    static constexpr float kMonthRowHeight = 30;
    static constexpr float kSessionRowHeight = 100;
    static constexpr float kSectionGap = 5;
    // A ride younger than this shows its weekday's name instead of its date.
    static constexpr std::int64_t kWeekdayNameSeconds = 604800;
    // Rides of a month that fade in when it opens; the rest appear at once.
    static constexpr int kAnimatedRows = 5;
    static constexpr double kArrowTurnSeconds = 0.3;

    // Storage is the application's ride database unless given (tests).
    explicit HistoryViewSessionController(std::shared_ptr<DBModule> storage = nullptr);
    ~HistoryViewSessionController() override;
    std::string className() const override { return "HistoryViewSessionController"; }
    // Makes the interface-file name "HistoryViewSessionController" build this screen.
    static void registerLayout();

    void registerNotifications();
    void loadSessions();
    // The footer's "Add Session": manual entry, modally in a navigation controller of its own.
    void addManualSession();
    // The footer's "Download Sessions" (a signed-in rider's): the download screen, modally.
    void syncSessions();
    void addSessionTableViewControllerDidFinishWithSuccess(AddSessionTableViewController& screen, bool success) override;
    const std::shared_ptr<ui::View>& footerView() const { return footer_; }
    void updateUI();
    void updateOverallSessionsUI();
    float calculateOverallDistanceInMeterForMonthOfSection(int section) const;
    void localizeUI();
    // Opens the ride on the detail screen, pushed onto the History stack; answers the screen.
    std::shared_ptr<SessionDetailViewController> setupViewWithSessionFromSessionClose(const std::shared_ptr<KVSession>& session,
                                                                                      bool fromSessionClose);
    void sessionClosed();
    void turnArrowForRowAtIndexPath(const ui::IndexPath& ip);
    // Gives every label the one font size at which all their texts fit their widths.
    static void adjustLabelsToFitText(const std::vector<std::shared_ptr<ui::Label>>& labels);
    void cleanupMemory();

    // ---- what the list holds ----
    const std::vector<std::int32_t>& sessionIds() const { return sessionIds_; }
    const std::vector<std::vector<std::shared_ptr<KVSession>>>& sessionArray() const { return sessionArray_; }
    const std::vector<float>& monthDistances() const { return monthDistances_; }
    const std::set<int>& expandedSections() const { return expandedSections_; }
    const OverallStatistics& overallStatistics() const { return overallStatistics_; }

    // ---- texts, for the rows and the header ----
    // "MMM YYYY" of the month's oldest ride and its count: "Mar 2024 (3)".
    static std::string monthTitle(std::int64_t oldestStartMs, int count);
    // The weekday's name within a week of now, else "MMM dd"; then the short time.
    static std::string sessionDateText(std::int64_t startMs, double nowSeconds);
    static std::string distanceText(float meters, bool metric, const char* format);
    static std::string ascentText(std::int32_t meters, bool metric);

    // ---- views ----
    std::shared_ptr<ui::TableView> tableView() const { return table_; }
    const std::shared_ptr<ui::View>& headerView() const { return header_; }
    const std::shared_ptr<ui::View>& emptyHistoryView() const { return emptyView_; }
    const std::shared_ptr<ui::Label>& emptyHistoryLabel() const { return emptyLabel_; }
    const std::shared_ptr<ui::Label>& overallDistanceLabel() const { return distanceLabel_; }
    const std::shared_ptr<ui::Label>& overallDistanceUnitLabel() const { return distanceUnitLabel_; }
    const std::shared_ptr<ui::Label>& overallSessionsLabel() const { return sessionsLabel_; }
    const std::shared_ptr<ui::Label>& overallDurationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::Label>& overallElevationLabel() const { return elevationLabel_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void setEditing(bool editing, bool animated);

    // ---- the table ----
    int numberOfSectionsInTableView(ui::TableView& tv) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    bool handlesEditing() const override { return true; }
    ui::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewCommitEditingStyleForRowAtIndexPath(ui::TableView& tv, ui::TableViewCellEditingStyle style,
                                                      const ui::IndexPath& ip) override;

private:
    std::shared_ptr<DBModule> storage() const;
    bool isMetric() const;
    bool currentUserIsLocal() const;
    bool rideCanBeDeleted(const ui::IndexPath& ip) const;
    void buildHeader();
    void buildEmptyHistoryView();
    void buildFooter();
    void toggleSection(int section);

    std::shared_ptr<DBModule> storage_;
    std::shared_ptr<ui::View> footer_;
    std::vector<std::int32_t> sessionIds_;
    std::vector<std::vector<std::shared_ptr<KVSession>>> sessionArray_;
    std::vector<float> monthDistances_;
    std::set<int> expandedSections_{0};
    std::set<int> turningSections_;  // months whose arrow turns now
    OverallStatistics overallStatistics_;
    // Local id of the ride being stopped, from "kNotifySessionWillStop" to its "kNotifySessionDidStop".
    std::int32_t stoppedSessionId_ = -1;

    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<ui::View> background_;
    std::shared_ptr<ui::View> header_;
    std::shared_ptr<ui::Label> distanceLabel_, distanceUnitLabel_, sessionsLabel_, durationLabel_, elevationLabel_;
    std::shared_ptr<KVAlignedContentView> sessionsCaption_, durationCaption_, elevationCaption_;
    std::shared_ptr<ui::View> emptyView_;
    std::shared_ptr<ui::Label> emptyLabel_;
    platform::ObserverBag observers_;
};
