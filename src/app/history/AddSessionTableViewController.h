#pragma once
// Manual entry of a ride that was not tracked: sport type, distance, duration, start and
// calories. Save stores it as a manually entered ride, offers the additional-information
// editor, and hands the ride to the share dialog when a logged-in user works online with
// automatic upload on. The opener hears the end through its finish delegate and dismisses the
// whole chain; the screen never dismisses itself. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/detail/AdditionalSessionInfoViewController.h"
#include "app/elements/KVValuePickers.h"
#include "app/settingsscreens/SportTypeTableViewController.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"
#include "ui/Label.h"
#include "ui/TableView.h"
#include "ui/TextField.h"
#include "ui/ViewController.h"

class KVSession;
class AddSessionTableViewController;

class AddSessionDelegate {
public:
    virtual ~AddSessionDelegate() = default;
    virtual void addSessionTableViewControllerDidFinishWithSuccess(AddSessionTableViewController& screen, bool success) = 0;
};

class AddSessionTableViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public SportTypeTableViewDelegate,
                                      public AdditionalSessionInfoDelegate,
                                      public KVValuePickersDelegate,
                                      public ui::AlertViewDelegate {
public:
    static constexpr int kMaxCalories = 9999;
    static constexpr std::int32_t kAskForSportType = 1234;

    // Presents the share dialog for a ride over a screen, uploading at once, and calls `finished`
    // when the dialog is done. The share dialog installs itself here; without one the entry
    // ends as soon as the ride is stored.
    using ShareDialogPresenter =
        std::function<void(ui::ViewController& over, std::shared_ptr<KVSession> session, std::function<void()> finished)>;
    static void setShareDialogPresenter(ShareDialogPresenter presenter);

    AddSessionTableViewController();  // from the layout "AddSessionTableViewController"
    ~AddSessionTableViewController() override;
    std::string className() const override { return "AddSessionTableViewController"; }

    void setFinishDelegate(std::weak_ptr<AddSessionDelegate> d) { finishDelegate_ = std::move(d); }
    const std::shared_ptr<KVSession>& session() const { return session_; }
    bool shouldChangeDateAndTime() const { return shouldChangeDateAndTime_; }
    bool showTimeChangedInfo() const { return showTimeChangedInfo_; }

    // The calorie estimate of the ride as it stands (0 without duration).
    float estimatedCalories() const;
    // The estimate as shown and as stored when no calories are typed: one whole number.
    std::int32_t wholeEstimatedCalories() const;

    void viewDidLoad() override;
    void save();
    void cancel();
    void saveSessionAfterChecks();
    void updateUI();

    // Row values as the pickers deliver them.
    const std::shared_ptr<ui::Label>& distanceValue() const { return distanceValue_; }
    const std::shared_ptr<ui::Label>& durationValue() const { return durationValue_; }
    const std::shared_ptr<ui::Label>& timeValue() const { return timeValue_; }
    const std::shared_ptr<ui::Label>& activityValue() const { return activityValue_; }
    const std::shared_ptr<ui::TextField>& kCalTextField() const { return kCalTextField_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<KVValuePickers>& valuePickers() const { return valuePickers_; }
    const std::shared_ptr<ui::AlertView>& lastAlert() const { return lastAlert_; }

    // Table.
    int numberOfSectionsInTableView(ui::TableView&) override { return 3; }
    int tableViewNumberOfRowsInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;
    bool tableViewCanEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return false; }
    float tableViewHeightForFooterInSection(ui::TableView& tv, int section) override;
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView& tv, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) override;

    void sportTypeTableViewDidFinishWithSportType(SportTypeTableViewController& chooser, std::int32_t type) override;
    void sportTypeTableViewCanceled(SportTypeTableViewController& chooser) override;
    void additionalSessionInfoDidFinish(AdditionalSessionInfoViewController& editor) override;
    void additionalSessionInfoDidFinish(AdditionalSessionInfoViewController* editor);
    void labelPickersMoveContentToOffset(KVValuePickers& pickers, float offset) override;
    float currentContentOffset() override;
    void labelPickersValueForLabelChangedTo(KVValuePickers& pickers, ui::View& valueView, const platform::Value& value) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

private:
    std::shared_ptr<ui::TableViewCell> valueRow(const std::string& image, std::shared_ptr<ui::Label>& value);
    void localizeUI();
    void finish(bool success);
    std::optional<double> readCalories(const std::string& text) const;

    std::shared_ptr<KVSession> session_;
    std::weak_ptr<AddSessionDelegate> finishDelegate_;
    bool shouldChangeDateAndTime_ = true, showTimeChangedInfo_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    ui::Rect tableViewFrameNormal_;
    std::shared_ptr<ui::TableViewCell> activityCell_, distanceCell_, durationCell_, timeCell_, kCalCell_;
    std::shared_ptr<ui::Label> activityValue_, distanceValue_, durationValue_, timeValue_, kCalCellTextLabel_;
    std::shared_ptr<ui::TextField> kCalTextField_;
    std::shared_ptr<KVValuePickers> valuePickers_;
    std::shared_ptr<ui::AlertView> lastAlert_;
    std::shared_ptr<AdditionalSessionInfoViewController> editor_;
    bool saving_ = false;
    platform::ObserverBag observers_;
};
