#pragma once
// The screen of one stored ride: the map header above a table of values and statistics and a
// strip of the ride's photos. It opens at once with what the ride record carries; a thread of
// its own then loads the positions, sensor samples, photos, splits and zone and grade
// statistics, and hands every change of the screen to the main thread in order. For a ride that
// has just ended it leads what follows: the additional-information editor, the upload through
// the share dialog or the automatic posts, the ratings and, once, the cross-promotion screen.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/detail/AdditionalSessionInfoViewController.h"
#include "app/detail/SessionDetailHeaderView.h"
#include "app/detail/SessionDetailTableModel.h"
#include "app/detail/SessionRatingPrompt.h"
#include "app/routes/KVURateView.h"
#include "platform/NotificationCenter.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KVFSplitCalculator;
class KVFSplitCalculatorModel;
class KVSession;
class KVSessionStatistic;
class SessionDetailSharing;

class SessionDetailViewController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public SessionDetailHeaderViewDelegate,
                                    public SessionDetailRowActions,
                                    public AdditionalSessionInfoDelegate,
                                    public KVURateViewDelegate {
public:
    static constexpr float kHeaderWidth = 320;
    static constexpr float kHeaderHeight = 115;
    static constexpr float kSectionGap = 5;
    static const ui::Color kBarTint;

    // The screen with its table model (which needs the screen as the target of its rows).
    static std::shared_ptr<SessionDetailViewController> initWithSession(std::shared_ptr<KVSession> session);
    explicit SessionDetailViewController(std::shared_ptr<KVSession> session);
    ~SessionDetailViewController() override;
    std::string className() const override { return "SessionDetailViewController"; }

    bool fromSessionClosed() const { return fromSessionClosed_; }
    void setFromSessionClosed(bool on) { fromSessionClosed_ = on; }
    bool switchToAdditionalInfosAfterSessionClosed() const { return switchToAdditionalInfos_; }
    void setSwitchToAdditionalInfosAfterSessionClosed(bool on) { switchToAdditionalInfos_ = on; }
    bool didPlaySessionSummary() const { return didPlaySessionSummary_; }

    const std::shared_ptr<KVSession>& session() const { return session_; }
    const std::shared_ptr<SessionDetailTableModel>& tableModel() const { return tableModel_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return table_; }
    const std::shared_ptr<SessionDetailHeaderView>& headerView() const { return header_; }
    const std::shared_ptr<KVSessionStatistic>& sessionStatistic() const { return sessionStatistic_; }
    const std::shared_ptr<KVFSplitCalculatorModel>& splitCalculatorModel() const { return splitCalculatorModel_; }
    const std::vector<std::string>& imagesArray() const { return imagesArray_; }
    const std::shared_ptr<ui::ScrollView>& imagePreviewView() const { return imagePreviewView_; }
    const std::shared_ptr<SessionRatingPrompt>& ratingPrompt() const { return ratingPrompt_; }
    // ---- route rating: a five-star panel sliding in over the map header ----
    static constexpr float kRatePanelShift = 320;
    static constexpr double kRatePanelSlideSeconds = 0.5;
    using RatingHandler = std::function<void(int stars)>;
    // The panel for a ride that has just ended on a route its rider has not rated yet.
    void showRateRoute();
    void showRatingWithRouteNameCompletionHandlerAnimated(const std::string& routeName, RatingHandler handler, bool animated);
    void hideRatingWithDelay(double seconds);
    void rateViewChangedToNewRate(KVURateView& view, float rate) override;
    const std::shared_ptr<ui::View>& rateContainerView() const { return rateContainerView_; }
    const std::shared_ptr<KVURateView>& rateView() const { return rateView_; }
    const std::shared_ptr<ui::Label>& rateViewLabel() const { return rateViewLabel_; }
    bool hasRatingCompletionHandler() const { return bool(ratingCompletionHandler_); }
    // The share button, the automatic posts and the upload panel.
    const std::shared_ptr<SessionDetailSharing>& sharing() const { return sharing_; }
    // ---- after a ride ----
    static constexpr const char* kCrossPromoAlreadyShown = "crossPromoAlreadyShown";
    static constexpr double kRateMeDelayAtLoad = 1.5;
    static constexpr double kRateMeDelayAfterEditor = 1.0;
    static constexpr double kRateMeDelayAfterShare = 1.5;
    // Automatic upload (through the share dialog) applies to this ride.
    bool shouldAutoUploadSession() const;
    void share();
    // The share dialog closed: for a ride that has just ended, the ratings or, once, the
    // cross-promotion screen.
    void shareSessionDialogFinished();
    // The editor's end: sends edited information of a ride already on the web service, and
    // after the editor shown at the end of a ride goes on with the follow-up.
    void additionalSessionInfoDidFinish(AdditionalSessionInfoViewController& editor) override;
    // The app-rating occasion after `seconds`.
    void showRateMeAfterDelay(double seconds);
    // The editor presented at load, while it is up.
    std::shared_ptr<AdditionalSessionInfoViewController> presentedEditor() const { return presentedEditor_.lock(); }
    // True once the background load has handed its last change to the main thread.
    bool backgroundLoadFinished() const { return loadFinished_; }

    // Grade zone shares in whole percent (downward, flat, upward), as the grade pie shows them.
    struct GradeShares {
        int down = 0, flat = 0, up = 0;
    };
    static GradeShares gradeShares(std::int32_t downMs, std::int32_t flatMs, std::int32_t upMs);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    // Units and zone borders again: from a settings screen or from another device.
    void settingsChanged(const platform::Notification& n);

    // ---- rows ----
    void heartrateCellPressed() override;
    void cadenceCellPressed() override;
    void gradeCellPressed() override;
    void elevationCellPressed() override;
    void splitTableCellPressed() override;
    void additionalInfosCellPressed() override;

    // ---- header ----
    std::shared_ptr<ui::View> superviewForLargeMap() override { return view(); }
    ui::NavigationController* navigationControllerForLargeMap() override { return navigationController(); }

    // ---- table ----
    int numberOfSectionsInTableView(ui::TableView& tv) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

    // The once-per-run guard of the spoken summary (tests).
    static void resetSessionSummaryGuardForTesting();

private:
    void loadMissingDataFromSession();
    void addImagePreviewView();
    void presentAdditionalInfoEditor();
    void followUpAfterEditor();
    // The title the pushed screens' back button shows.
    void setBackTitle();

    std::shared_ptr<KVSession> session_;
    std::shared_ptr<SessionDetailTableModel> tableModel_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<SessionDetailHeaderView> header_;
    std::shared_ptr<ui::View> background_;
    std::shared_ptr<KVSessionStatistic> sessionStatistic_;
    std::shared_ptr<KVFSplitCalculator> splitCalculator_;
    std::shared_ptr<KVFSplitCalculatorModel> splitCalculatorModel_;
    std::vector<std::string> imagesArray_;
    std::shared_ptr<ui::ScrollView> imagePreviewView_;
    bool fromSessionClosed_ = false;
    bool switchToAdditionalInfos_ = false;
    bool didPlaySessionSummary_ = false;
    // The editor was shown at load: the load's own follow-up stays out, the editor's end leads.
    bool editorShownAtLoad_ = false;
    std::weak_ptr<AdditionalSessionInfoViewController> presentedEditor_;
    // The row's last editor: one whose values could not be stored is opened again, with them.
    std::shared_ptr<AdditionalSessionInfoViewController> unsavedEditor_;
    bool loadFinished_ = false;
    std::thread loader_;
    std::shared_ptr<SessionRatingPrompt> ratingPrompt_ = SessionRatingPrompt::create();
    std::shared_ptr<SessionDetailSharing> sharing_;
    std::shared_ptr<ui::View> rateContainerView_;
    std::shared_ptr<KVURateView> rateView_;
    std::shared_ptr<ui::Label> rateViewLabel_;
    RatingHandler ratingCompletionHandler_;
    platform::ObserverBag observers_;
};
