/*
 * Runs the share dialog: a table of actions, some started one after another without a tap, the
 * others waiting for one. reloadActions() builds the rows from state_, startUploading_, the ride
 * and the account settings, then either starts a run or opens the dialog for taps. In a run,
 * processNextAction() starts one action and returns; that action's done notification brings the
 * next call, and currentAction_ keeps the place. A failure or a cancel sets kStateFailure and
 * rebuilds, which drops the run. Finished and dropped runs both end in processingActionsDone(),
 * which shows the manual rows.
 */
#include "app/share/ShareSessionViewController.h"

#include "app/share/ShareSessionActionCompetition.h"
#include "app/share/ShareSessionActionFacebook.h"
#include "app/share/ShareSessionActionGeoImages.h"
#include "app/share/ShareSessionActionInfo.h"
#include "app/share/ShareSessionActionMail.h"
#include "app/share/ShareSessionActionProgressbar.h"
#include "app/share/ShareSessionActionTwitter.h"
#include "app/share/ShareSessionActionUpload.h"
#include "app/stats/AppStatistics.h"
#include "app/stylesheet/KVStyleSheet.h"
#include "app/tools/Tools.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/core/KVStorageDelegate.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/goals/CompetitionModule.h"
#include "framework/records/Competition.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVServerModule.h"
#include "framework/social/FacebookModule.h"
#include "framework/social/TwitterModule.h"
#include "ui/ActivityOverlayView.h"
#include "ui/ControllerRegistry.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"
#include "ui/Window.h"

namespace {

constexpr int kUploadSection = 0;
constexpr int kShareSection = 1;
const ui::Color kBarTint{65 / 255.0f, 46 / 255.0f, 34 / 255.0f, 1};

// The web site's address without its scheme, as the rider reads it.
std::string siteName() {
    std::string site = KVFramework::sharedKVFramework()->productHomepageUrl();
    // Without a homepage the app's own name fills the gap, so the sentence built around it still
    // names a destination.
    if (site.empty()) return Tools::bundleDisplayName();
    if (auto p = site.find("://"); p != std::string::npos) site.erase(0, p + 3);
    return site;
}

}  // namespace

void ShareSessionViewController::registerLayout() {
    ui::ControllerRegistry::shared().add(kClassName, [] { return std::make_shared<ShareSessionViewController>(); });
}

ShareSessionViewController::ShareSessionViewController() : ui::ViewController(kClassName) {}

ShareSessionViewController::~ShareSessionViewController() = default;

bool ShareSessionViewController::isLocalUser() const {
    auto delegate = KVFramework::sharedKVFramework()->delegate();
    auto user = delegate ? delegate->currentUser() : nullptr;
    // With no delegate or no current user the answer is false, and the dialog takes the upload
    // path, not the login one.
    return user && user->isLocal();
}

void ShareSessionViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // shared_from_this() works only once a shared_ptr owns the controller, so this wiring cannot
    // move into the constructor.
    auto self = std::static_pointer_cast<ShareSessionViewController>(shared_from_this());
    // The interface resource: the background picture under the table.
    auto background = std::make_shared<ui::ImageView>(view()->bounds());
    background->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    view()->addSubview(background);
    backgroundImageView_ = background;
    tableView_ = std::make_shared<ui::TableView>(view()->bounds(), ui::TableViewStyle::Grouped);
    tableView_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    view()->addSubview(tableView_);
    tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    tableView_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));

    if (auto* nav = navigationController()) nav->navigationBar().setTintColor(kBarTint);
    view()->setBackgroundColor(kBarTint);
    setTitle(KVLocalizedString("Share your session", "Share your session"));
    // The controller owns the button and the button owns its handler; a strong pointer in the
    // handler would close the circle and keep all of them alive.
    std::weak_ptr<ShareSessionViewController> weak = self;
    dismissButton_ = std::make_shared<ui::BarButtonItem>(KVLocalizedString("Done", "Done"), ui::BarButtonItem::Style::Done,
                                                         [weak](ui::BarButtonItem&) {
                                                             if (auto s = weak.lock()) s->onClickDismissButton();
                                                         });
    // Stays off until processingActionsDone() turns it on.
    dismissButton_->setEnabled(false);
    navigationItem().setRightBarButtonItem(dismissButton_);
    tableView_->setBackgroundColor(ui::Color::clear());
    tableView_->setBackgroundView(nullptr);
    tableView_->setSeparatorStyle(ui::TableViewSeparatorStyle::None);
    tableView_->setSeparatorColor(ui::Color::clear());
    registerDelegates();
    showManualActions_ = false;
    // Only the starting state is chosen here; the rows are built from it in viewDidAppear().
    state_ = isLocalUser() ? kStateLocalUser : kStateStart;
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(*this, kClassName);
}

void ShareSessionViewController::registerDelegates() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ShareSessionViewController> weak = std::static_pointer_cast<ShareSessionViewController>(shared_from_this());
    // Only the action this run waits for moves it on: another screen's automatic post, or a
    // row of this dialog reporting late, must neither skip a step nor end the run twice.
    center.observe(observers_, kNotifyShareSessionActionDone, nullptr, [weak](const platform::Notification& n) {
        auto s = weak.lock();
        if (!s) return;
        auto running = s->runningAction();
        // The sender is compared by address with the action at currentAction_. Once a run is over
        // or dropped, runningAction() is null and late reports fall through here.
        if (running && n.sender == running.get()) s->processNextAction();
    });
    // The three failures are treated alike and their text is not read: whichever comes first turns
    // the upload section into the "Touch to try again" row.
    for (const char* failure : {kNotifyRESTRequestFailedWithObject, kNotifyUserCredentialsWrong, kNotifyFacebookSessionInvalidated})
        center.observe(observers_, failure, nullptr, [weak](const platform::Notification&) {
            if (auto s = weak.lock()) s->networkConnectionFailed();
        });
    center.observe(observers_, kNotifyReloadShareSessionTable, nullptr, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->reloadTable();
    });
}

void ShareSessionViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // A dialog that has processed already is not rebuilt when the rider comes back to it.
    if (state_ == kStateStart || state_ == kStateLocalUser) reloadActions();
}

// One counter runs over both automatic lists, uploads first. With three upload rows and one share
// row, 0 to 2 are uploads, 3 is the share row and 4 means the run is through. A negative counter
// means that nothing is running.
std::shared_ptr<ShareSessionAction> ShareSessionViewController::runningAction() const {
    if (currentAction_ < 0) return nullptr;
    const auto uploads = static_cast<int>(automaticUploadActions_.size());
    if (currentAction_ < uploads) return automaticUploadActions_[static_cast<std::size_t>(currentAction_)];
    const int k = currentAction_ - uploads;
    if (k < static_cast<int>(automaticShareActions_.size())) return automaticShareActions_[static_cast<std::size_t>(k)];
    return nullptr;
}

void ShareSessionViewController::reloadActions() {
    // -1 is the place just before the first action, as processNextAction() counts up before it
    // starts one. It survives the test below for a retransmit, and for the other states except
    // failure when startUploading_ is set. A failure does not restart by itself, whichever way the
    // dialog was opened; the rider has to tap.
    currentAction_ = -1;
    if ((startUploading_ && state_ == kStateFailure) || (!startUploading_ && state_ != kStateRetransmit))
        currentAction_ = kNoAutomaticRun;
    automaticUploadActions_.clear();
    automaticShareActions_.clear();
    manualShareActions_.clear();
    auto self = std::static_pointer_cast<ShareSessionViewController>(shared_from_this());

    bool alreadyTransferred = false;
    const bool transferred = session_ && session_->isTransferCompleted();
    // Only the first showing offers to send an uploaded ride again. After the tap the state is
    // kStateRetransmit, so the same ride skips this branch and gets a real upload row in the last
    // one.
    if (state_ == kStateStart && transferred) {
        auto info = std::make_shared<ShareSessionActionInfo>();
        info->setTitle(KVLocalizedString("Retransmit Session", "Retransmit session to server..."));
        info->setIconNamed("share_ambrevold.png");
        info->setDetailText(KVFillFormat(KVLocalizedString("Touch to send it to %@ again.", "Retransmit session detail text"),
                                         {siteName()}));
        info->setTargetSelector(self, &ShareSessionViewController::retransmit);
        automaticUploadActions_.push_back(info);
        alreadyTransferred = true;
    } else if (state_ == kStateLocalUser) {
        auto info = std::make_shared<ShareSessionActionInfo>();
        info->setTitle(KVLocalizedString("Upload to Server", "Upload to Server"));
        info->setDetailText(KVLocalizedString("Unavailable, please touch to log in.", "Unavailable, please touch to log in."));
        info->setTargetSelector(self, &ShareSessionViewController::login);
        automaticUploadActions_.push_back(info);
        // Nothing was transferred here; the flag is set because it also keeps the social posts
        // below from becoming automatic.
        alreadyTransferred = true;
    } else if (state_ == kStateFailure) {
        auto info = std::make_shared<ShareSessionActionInfo>();
        info->setTitle(KVLocalizedString("Upload to Server failed", "Upload to Server failed"));
        info->setDetailText(KVLocalizedString("Touch to try again", "Touch to try uploading session again"));
        info->setIconNamed("share_ambrevold.png");
        info->setTargetSelector(self, &ShareSessionViewController::retransmit);
        automaticUploadActions_.push_back(info);
    } else {
        // The upload has to be the first row: the run leaves it only after the answer has put the
        // server id on the ride, so the rows behind it work with a ride the server knows.
        automaticUploadActions_.push_back(std::make_shared<ShareSessionActionUpload>(session_));
        if (session_ && session_->globalCompetitionId() != -1) {
            auto competitions = CompetitionModule::sharedCompetitionModule();
            auto competition = competitions ? competitions->competitionForGlobalId(session_->globalCompetitionId()) : nullptr;
            // A competition that cannot be found is handled like one the ride did not complete:
            // the row only says that it is not ranked, and no competition action is created.
            if (competition && competition->isFinishedWithSession(*session_)) {
                automaticUploadActions_.push_back(std::make_shared<ShareSessionActionCompetition>(session_));
            } else {
                auto info = std::make_shared<ShareSessionActionInfo>();
                info->setTitle(KVLocalizedString("Competition", "Competition"));
                info->setDetailText(KVLocalizedString("Competition not ranked", "Competition not ranked"));
                info->setIconNamed("share_competition.png");
                automaticUploadActions_.push_back(info);
            }
        }
        auto storage = KVFramework::sharedKVFramework()->storage();
        // Without storage or a ride the list is empty, and no photo row is added.
        auto photos = storage && session_ ? storage->loadGeoImageDataForSession(session_->lokalSessionID())
                                          : std::vector<std::shared_ptr<KVGeoImage>>{};
        if (!photos.empty()) automaticUploadActions_.push_back(std::make_shared<ShareSessionActionGeoImages>(session_, photos));
    }

    auto settings = KVFramework::sharedKVFramework()->settings();
    // Automatic posting needs a dialog opened for uploading, a state other than failure, a ride
    // that gets a real upload row, and settings to read the post modes from. If one is missing,
    // both networks become manual rows.
    const bool mayPostAutomatically = startUploading_ && state_ != kStateFailure && !alreadyTransferred && settings;
    auto facebook = ShareSessionActionFacebook::make(session_);
    facebook->setViewcontroller(self);
    auto facebookModule = FacebookModule::sharedFacebookModule();
    // The action goes into exactly one list. Automatic takes granted post permissions and post
    // mode 0 together; in the other cases the same object is marked manual and waits for a tap.
    // The Twitter row below follows the same pattern.
    if (mayPostAutomatically && facebookModule && facebookModule->postPermissionsGranted() && settings->facebookPostMode() == 0) {
        automaticShareActions_.push_back(facebook);
    } else {
        facebook->setIsManual(true);
        manualShareActions_.push_back(facebook);
    }
    auto twitter = std::make_shared<ShareSessionActionTwitter>(session_);
    twitter->setViewcontroller(self);
    auto twitterModule = TwitterModule::sharedTwitterModule();
    if (mayPostAutomatically && twitterModule && twitterModule->isTwitterAvailable() && settings->twitterPostMode() == 0) {
        automaticShareActions_.push_back(twitter);
    } else {
        twitter->setIsManual(true);
        manualShareActions_.push_back(twitter);
    }
    auto mail = std::make_shared<ShareSessionActionMail>(session_);
    // Mail has no automatic case, because its sheet has to be completed by the rider.
    mail->setIsManual(true);
    mail->setViewcontroller(self);
    manualShareActions_.push_back(mail);

    // The bar is added last but counts as an upload row, so it is part of the total that
    // processNextAction() divides by. It must exist before the first call of that method, or it
    // would miss the first progress value.
    if ((state_ == kStateStart && startUploading_) || state_ == kStateRetransmit)
        automaticUploadActions_.push_back(std::make_shared<ShareSessionActionProgressbar>());

    if (Tools::isIphone5())
        if (auto background = backgroundImageView())
            background->setImage(ui::ImageLibrary::shared().image("background_start-568h@2x"));

    // The second test is not covered by the first: for a local user in a dialog opened for
    // uploading the counter is still -1, yet there is no upload to run.
    if (currentAction_ != -1 || isLocalUser()) {
        processingActionsDone();
        return;
    }
    // While the run goes on, "Done" is off: the rider can still stop it.
    std::weak_ptr<ShareSessionViewController> weak = self;
    navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
        ui::BarButtonItem::SystemItem::Cancel, [weak](ui::BarButtonItem&) {
            if (auto s = weak.lock()) s->onClickCancelButton();
        }));
    processNextAction();
}

void ShareSessionViewController::processNextAction() {
    // Counts up before the action starts, so that runningAction() already names it if it reports
    // done from inside runAction().
    ++currentAction_;
    const auto n = static_cast<int>(automaticUploadActions_.size());
    // The divisor is not zero, since each branch of reloadActions() adds an upload row before a
    // run can start. The bar begins at 0.1 and gains 0.9 over the upload rows: with three of them
    // the values are 0.1, 0.4 and 0.7, then 1.0 when the uploads are behind.
    const float quotient = static_cast<float>(currentAction_) / static_cast<float>(n);
    const double progress = static_cast<double>(quotient) * 0.9 + 0.1;
    postNotificationNameObjectUserObject(kNotifyUploadProgressWithObject, this, platform::Value(static_cast<float>(progress)));
    const int k = currentAction_ - n;
    // k is negative during the uploads, so the size must be cast to int: compared as unsigned, -1
    // would become a huge number and the run would end at its first action.
    if (k < static_cast<int>(automaticShareActions_.size())) {
        // The local shared_ptr keeps the action alive through runAction(), even if a failure
        // during that call makes reloadActions() clear the lists.
        auto action = k < 0 ? automaticUploadActions_[static_cast<std::size_t>(currentAction_)]
                            : automaticShareActions_[static_cast<std::size_t>(k)];
        action->runAction();
        if (tableView_) tableView_->reloadData();
        return;
    }
    // Only a run that got through all its actions comes here. The overlay and the upload counter
    // therefore stay out of processingActionsDone(), which failures and dialogs without a run use
    // too.
    processingActionsDone();
    // The navigation controller's view is preferred, so the overlay is placed over the whole
    // screen and not just this dialog's content.
    ui::View& host = navigationController() ? *navigationController()->view() : *view();
    ui::ActivityOverlayView::showDone(host, KVLocalizedString("Upload Done", "Upload Done"));
    AppStatistics::incrementUploadCounter();
}

void ShareSessionViewController::processingActionsDone() {
    navigationItem().setLeftBarButtonItem(nullptr);
    showManualActions_ = true;
    if (tableView_) tableView_->reloadData();
    if (dismissButton_) dismissButton_->setEnabled(true);
    // Set after a failure as well: the failure rows are already built by then, and this state
    // keeps viewDidAppear() from building them again.
    state_ = kStateProcessed;
}

void ShareSessionViewController::retransmit() {
    // This state alone is enough to start a run, even in a dialog that was not opened for
    // uploading.
    state_ = kStateRetransmit;
    reloadActions();
}

void ShareSessionViewController::login() {
    // Dismissing may release the last other owner; this reference keeps the controller alive until
    // the method returns.
    auto keep = shared_from_this();
    dismissViewController(false);
    if (auto delegate = KVFramework::sharedKVFramework()->delegate()) delegate->logout();
}

void ShareSessionViewController::networkConnectionFailed() {
    // The failure broadcasts are not tied to this dialog's own requests, so a dialog that is not
    // on screen leaves its rows as they are.
    if (!isViewLoaded() || !view()->window()) return;
    state_ = kStateFailure;
    // The rebuild also takes currentAction_ off the failed action, so a late done report from it
    // cannot push the run on.
    reloadActions();
}

void ShareSessionViewController::reloadTable() {
    if (tableView_) tableView_->reloadData();
}

void ShareSessionViewController::onClickDismissButton() {
    // Whoever presented the dialog may want to close it in its own way; the dialog dismisses
    // itself only when there is no such delegate.
    if (auto d = finishDelegate()) {
        d->shareSessionViewControllerDidFinish(*this);
        return;
    }
    dismissViewController(true);
}

void ShareSessionViewController::onClickCancelButton() {
    // The run is not paused while the question is open. "No" is button 0 and "Yes, Cancel" is
    // button 1, the index the handler below tests for.
    ui::AlertView::make(KVLocalizedString("Cancel upload of session?",
                                          "Alert title to ask the user if he really wants to cancel the uploading of a session."),
                        {}, std::static_pointer_cast<ShareSessionViewController>(shared_from_this()),
                        KVLocalizedString("No", "No"), {KVLocalizedString("Yes, Cancel", "Yes, Cancel")})
        ->show();
}

void ShareSessionViewController::alertViewClickedButtonAtIndex(ui::AlertView&, int index) {
    if (index != 1) return;
    if (auto server = KVServerModule::sharedKVServerModule()) server->cancelAllOperations();
    // The state is set here and not left to a failure broadcast from the cancelled requests. The
    // rider then sees the same "Touch to try again" row as after a network failure.
    state_ = kStateFailure;
    reloadActions();
}

// ---- the table

std::shared_ptr<ShareSessionAction> ShareSessionViewController::actionAt(const ui::IndexPath& ip) const {
    // Tested before the cast, as a negative row would turn into a huge unsigned index.
    if (ip.row < 0) return nullptr;
    const auto row = static_cast<std::size_t>(ip.row);
    if (ip.section == kUploadSection) return row < automaticUploadActions_.size() ? automaticUploadActions_[row] : nullptr;
    if (ip.section != kShareSection) return nullptr;
    if (row < automaticShareActions_.size()) return automaticShareActions_[row];
    // Automatic share rows come first and manual ones follow. With one automatic and two manual
    // actions, row 0 is the automatic one, rows 1 and 2 are manual 0 and 1, and row 3 gives null.
    // While the manual rows are hidden, rows 1 and 2 give null too.
    const std::size_t manual = row - automaticShareActions_.size();
    return showManualActions_ && manual < manualShareActions_.size() ? manualShareActions_[manual] : nullptr;
}

int ShareSessionViewController::numberOfSectionsInTableView(ui::TableView&) {
    // The share section appears only when it has rows to show. This count, the row count below and
    // actionAt() must follow the same rule for hidden manual rows, or the table asks for rows that
    // have no action.
    return showManualActions_ || !automaticShareActions_.empty() ? 2 : 1;
}

int ShareSessionViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section == kUploadSection) return static_cast<int>(automaticUploadActions_.size());
    return static_cast<int>(automaticShareActions_.size() + (showManualActions_ ? manualShareActions_.size() : 0));
}

std::shared_ptr<ui::TableViewCell> ShareSessionViewController::tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                                            const ui::IndexPath& ip) {
    auto action = actionAt(ip);
    // A path without an action still gets a plain cell, because the table needs one for each row
    // it asks for.
    auto cell = action ? action->tableViewCell() : ui::TableViewCell::make(ui::TableViewCellStyle::Default, {});
    // Odd rows get the second style on top of the first, which stripes the table.
    KVStyleSheet::globalStyleSheet()->styleElementWithStyles(
        *cell, ip.row % 2 == 1 ? "General.tableView.cell General.tableView.cell2" : "General.tableView.cell");
    return cell;
}

float ShareSessionViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.section == kShareSection) return kShareRowHeight;
    auto action = actionAt(ip);
    const float custom = action ? action->customHeightForCell() : -1;
    // -1 means that the action has no height of its own. The progress bar answers 22 and gets it;
    // share rows returned above and are not asked.
    return custom != -1 ? custom : kUploadRowHeight;
}

std::optional<ui::IndexPath> ShareSessionViewController::tableViewWillSelectRowAtIndexPath(ui::TableView&,
                                                                                         const ui::IndexPath& ip) {
    if (ip.section == kUploadSection) {
        auto action = actionAt(ip);
        // In the upload section only rows in kStateManual react to a tap. Returning nullopt
        // refuses the selection, so the method below is not called and a running upload cannot be
        // started twice.
        return action && action->state() == ShareSessionAction::kStateManual ? std::optional(ip) : std::nullopt;
    }
    // The manual rows start right after the automatic ones: with one automatic row, row 0 is
    // refused and row 1 accepted.
    return ip.row >= static_cast<int>(automaticShareActions_.size()) ? std::optional(ip) : std::nullopt;
}

void ShareSessionViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& tv, const ui::IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    // A tap runs the action outside the automatic sequence and leaves currentAction_ alone. The
    // local pointer also keeps a tapped row alive when its action is retransmit(), which clears
    // the list that held it.
    if (auto action = actionAt(ip)) action->runAction();
}
