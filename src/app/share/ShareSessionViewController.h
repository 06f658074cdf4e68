#pragma once
// The share dialog of one finished ride: section 0 brings the ride to the web service
// (upload, competition, photos, a progress bar, or one information row instead), section 1
// posts it (social network, microblogging, mail). Every row is a share action. When shown
// with startUploading it runs the automatic rows one after another, posting the progress;
// then it reveals the rows the rider taps and enables "Done". A failed web request while it is
// on screen turns section 0 into a row that offers to send the ride again.
//
// States: 0 start, 1 processing ended, 2 failure, 3 retransmit, 4 rider without account.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/TableView.h"
#include "ui/ViewController.h"

class KVSession;
class ShareSessionAction;
class ShareSessionViewController;

class ShareSessionViewControllerDelegate {
public:
    virtual ~ShareSessionViewControllerDelegate() = default;
    virtual void shareSessionViewControllerDidFinish(ShareSessionViewController& dialog) = 0;
};

class ShareSessionViewController : public ui::ViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public ui::AlertViewDelegate {
public:
    static constexpr const char* kClassName = "ShareSessionViewController";
    enum State { kStateStart = 0, kStateProcessed = 1, kStateFailure = 2, kStateRetransmit = 3, kStateLocalUser = 4 };
    static constexpr int kNoAutomaticRun = 1000;
    static constexpr float kShareRowHeight = 44;   // points
    static constexpr float kUploadRowHeight = 46;  // points, unless the row says otherwise

    static void registerLayout();

    ShareSessionViewController();
    ~ShareSessionViewController() override;
    std::string className() const override { return kClassName; }

    const std::shared_ptr<KVSession>& session() const { return session_; }
    void setSession(std::shared_ptr<KVSession> session) { session_ = std::move(session); }
    bool startUploading() const { return startUploading_; }
    void setStartUploading(bool on) { startUploading_ = on; }
    std::shared_ptr<ShareSessionViewControllerDelegate> finishDelegate() const { return finishDelegate_.lock(); }
    void setFinishDelegate(std::weak_ptr<ShareSessionViewControllerDelegate> d) { finishDelegate_ = std::move(d); }

    int state() const { return state_; }
    int currentAction() const { return currentAction_; }
    bool showManualActions() const { return showManualActions_; }
    const std::vector<std::shared_ptr<ShareSessionAction>>& automaticUploadActions() const { return automaticUploadActions_; }
    const std::vector<std::shared_ptr<ShareSessionAction>>& automaticShareActions() const { return automaticShareActions_; }
    const std::vector<std::shared_ptr<ShareSessionAction>>& manualShareActions() const { return manualShareActions_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<ui::BarButtonItem>& dismissButton() const { return dismissButton_; }
    std::shared_ptr<ui::ImageView> backgroundImageView() const { return backgroundImageView_.lock(); }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void reloadActions();
    void processNextAction();
    void processingActionsDone();
    void retransmit();
    void login();
    void networkConnectionFailed();
    void reloadTable();
    void onClickDismissButton();
    void onClickCancelButton();
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;

    // The action a table row stands for, or null.
    std::shared_ptr<ShareSessionAction> actionAt(const ui::IndexPath& ip) const;

    int numberOfSectionsInTableView(ui::TableView& tv) override;
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    float tableViewHeightForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    std::optional<ui::IndexPath> tableViewWillSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

private:
    void registerDelegates();
    bool isLocalUser() const;
    // The action now running in an automatic run, or null.
    std::shared_ptr<ShareSessionAction> runningAction() const;

    std::shared_ptr<KVSession> session_;
    bool startUploading_ = false;
    std::vector<std::shared_ptr<ShareSessionAction>> automaticUploadActions_, automaticShareActions_, manualShareActions_;
    int currentAction_ = -1;
    bool showManualActions_ = false;
    int state_ = kStateStart;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<ui::BarButtonItem> dismissButton_;
    std::weak_ptr<ShareSessionViewControllerDelegate> finishDelegate_;
    std::weak_ptr<ui::ImageView> backgroundImageView_;
    platform::ObserverBag observers_;
};
