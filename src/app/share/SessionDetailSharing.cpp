/*
 * Runs the sharing side of a session's detail screen around one panel at the bottom of the view.
 * attach wires up the share button, the panel and the notification observer;
 * backgroundLoadFinished then chooses between the share dialog and the automatic posts. The posts
 * run one at a time: each action's done notification schedules the next, and the last one
 * schedules the hiding of the panel. A direct upload reports through the uploader's delegate calls
 * and uses the same panel, and it can lead into the automatic posts. Delayed steps go through
 * afterDelay, which does nothing once the object is gone.
 */
#include "app/share/SessionDetailSharing.h"

#include "app/settings/FennowlarkSettings.h"
#include "app/share/ShareSessionActionFacebook.h"
#include "app/share/ShareSessionActionTwitter.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkDelegate.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/records/KVSession.h"
#include "framework/records/KVUser.h"
#include "framework/server/KVFInternetReachabilityModule.h"
#include "framework/social/FacebookModule.h"
#include "framework/social/TwitterModule.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/analytics/Analytics.h"
#include "ui/Animation.h"
#include "ui/ImageLibrary.h"
#include "ui/NavigationController.h"
#include "ui/NavigationItem.h"

namespace {

constexpr float sharing_kPanelMargin = 10;       // points
constexpr float sharing_kButtonWidth = 70;       // points
constexpr float sharing_kProgressHeight = 9;     // points
// The bar starts slightly filled, so that a post or upload shows as under way before it reports
// anything.
constexpr float sharing_kFirstProgress = 0.1f;
const ui::Color sharing_kPanelColor = ui::Color::rgb255(65, 46, 34).withAlpha(0.9f);

// The framework itself must exist; a missing delegate just means there is no user.
std::shared_ptr<KVUser> sharingUser() {
    auto delegate = KVFramework::sharedKVFramework()->delegate();
    return delegate ? delegate->currentUser() : nullptr;
}

}  // namespace

// Setup happens here rather than in the constructor because weak_from_this yields nothing until a
// shared pointer owns the object, and the panel's button handler depends on it. The handlers hold
// weak pointers, since this object owns the button and the observers and would otherwise keep
// itself alive.
std::shared_ptr<SessionDetailSharing> SessionDetailSharing::attach(const std::shared_ptr<ui::ViewController>& screen,
                                                                   std::shared_ptr<KVSession> session, bool fromSessionClosed) {
    auto sharing = std::make_shared<SessionDetailSharing>(screen, std::move(session));
    // Remembers that the session has just ended; the automatic posts start only while this is set.
    sharing->shouldStartAutoSharingActions_ = fromSessionClosed;
    std::weak_ptr<SessionDetailSharing> weak = sharing;
    sharing->shareButton_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Action, [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) s->share();
    });
    // The bar draws no picture of its own for the system's share item.
    sharing->shareButton_->setImage(ui::ImageLibrary::shared().image("share_action.png"));
    screen->navigationItem().setRightBarButtonItem(sharing->shareButton_);
    sharing->buildPanel();
    // No sender is given, so news from the share dialog's actions arrives too;
    // shareSessionActionDone sorts it out by sender.
    platform::NotificationCenter::defaultCenter().observe(sharing->observers_, kNotifyShareSessionActionDone, nullptr,
                                                          [weak](const platform::Notification& n) {
                                                              if (auto s = weak.lock()) s->shareSessionActionDone(n);
                                                          });
    return sharing;
}

SessionDetailSharing::SessionDetailSharing(std::weak_ptr<ui::ViewController> screen, std::shared_ptr<KVSession> session)
    : screen_(std::move(screen)), session_(std::move(session)) {}

// Delayed calls are registered under this object's address, so they are cancelled by it here. The
// uploader is shared and may outlive this object, so it is told to forget its delegate.
SessionDetailSharing::~SessionDetailSharing() {
    platform::MainLoop::main().cancelAll(this);
    if (uploader_) uploader_->setDelegate({});
}

// Passing this as the owner is what lets the destructor cancel the call. The locked pointer keeps
// the object alive while the step runs. Works only once a shared pointer owns the object.
void SessionDetailSharing::afterDelay(double seconds, std::function<void(SessionDetailSharing&)> then) {
    std::weak_ptr<SessionDetailSharing> weak = weak_from_this();
    platform::MainLoop::main().callAfter(seconds, this, [weak, then = std::move(then)] {
        if (auto s = weak.lock()) then(*s);
    });
}

// The panel of the screen's layout: a text, a progress bar and a button.
void SessionDetailSharing::buildPanel() {
    uploadSessionView_ = std::make_shared<ui::View>(ui::Rect(0, 0, kPanelWidth, kPanelHeight));
    uploadSessionView_->setBackgroundColor(sharing_kPanelColor);
    // 320 - 3 * 10 - 70 leaves 220 points for the text and the bar; the button then starts at 320
    // - 10 - 70 = 240, one margin to their right.
    const float textWidth = kPanelWidth - 3 * sharing_kPanelMargin - sharing_kButtonWidth;
    uploadSessionLabel_ = std::make_shared<ui::Label>(ui::Rect(sharing_kPanelMargin, 6, textWidth, 20));
    uploadSessionLabel_->setBackgroundColor(std::nullopt);
    uploadSessionLabel_->setTextColor(ui::Color::white());
    uploadSessionLabel_->setFont(ui::Font::system(14));
    uploadSessionProgressView_ = std::make_shared<ui::ProgressView>();
    uploadSessionProgressView_->setFrame(ui::Rect(sharing_kPanelMargin, 32, textWidth, sharing_kProgressHeight));
    cancelButton_ = ui::Button::make(ui::Button::Type::RoundedRect,
                                     ui::Rect(kPanelWidth - sharing_kPanelMargin - sharing_kButtonWidth, 8, sharing_kButtonWidth, kPanelHeight - 16));
    cancelButton_->titleLabel().setFont(ui::Font::bold(15));
    uploadSessionView_->addSubview(uploadSessionLabel_);
    uploadSessionView_->addSubview(uploadSessionProgressView_);
    uploadSessionView_->addSubview(cancelButton_);
    setCancelButtonClosesPanel(false);
}

// Switches the one button between two roles: Cancel stops the upload and hides the panel, Close
// only hides it. The old target must go first, or a tap would run the handlers of earlier roles as
// well.
void SessionDetailSharing::setCancelButtonClosesPanel(bool closes) {
    cancelButton_->removeAllTargets();
    cancelButton_->setTitle(closes ? KVLocalizedString("Close", "Close") : KVLocalizedString("Cancel", "Cancel"));
    std::weak_ptr<SessionDetailSharing> weak = weak_from_this();
    cancelButton_->addTarget(
        [weak, closes](ui::Control&) {
            auto s = weak.lock();
            if (!s) return;
            if (closes) s->hideUploadSessionView();
            else s->cancelSessionUpload();
        },
        ui::TouchUpInside);
}

// Live tracking counts even with the setting off. Settings that are missing or of another type
// count as off.
bool SessionDetailSharing::shouldAutoUploadSession() const {
    auto settings = std::dynamic_pointer_cast<FennowlarkSettings>(KVFramework::sharedKVFramework()->settings());
    return (settings && settings->automaticUploadEnabled()) || (session_ && session_->isLiveTracking());
}

// With automatic upload the posts are not started from here; a session that has just closed gets
// the share dialog instead. Without it, the posts run if attach was told that the session had just
// closed. A switch to the additional information suppresses both.
void SessionDetailSharing::backgroundLoadFinished(bool fromSessionClosed, bool switchToAdditionalInfos) {
    if (switchToAdditionalInfos) return;
    if (shouldAutoUploadSession()) {
        if (fromSessionClosed) share();
    } else if (shouldStartAutoSharingActions_) {
        startSharingAutomaticShareActions();
    }
}

// ---- the share dialog

void SessionDetailSharing::share() {
    auto screen = screen_.lock();
    if (!screen) return;
    auto& defaults = platform::UserDefaults::standard();
    // Remembers for good that the button has been found, which stops the hint from being offered
    // again. It is written only the first time.
    if (!defaults.boolForKey(kShareIconAlreadyPressed)) {
        defaults.setBool(kShareIconAlreadyPressed, true);
        defaults.synchronize();
    }
    auto dialog = std::make_shared<ShareSessionViewController>();
    // A session not yet fully transferred has its upload started by the dialog.
    if (session_ && !session_->isTransferCompleted()) dialog->setStartUploading(true);
    dialog->setSession(session_);
    dialog->setFinishDelegate(weak_from_this());
    if (hintView_) dismissSharingHint();
    screen->presentViewController(std::make_shared<ui::NavigationController>(dialog), true);
}

// The callback runs right after the dismissal is requested, without a completion handler to wait
// for.
void SessionDetailSharing::shareSessionViewControllerDidFinish(ShareSessionViewController& dialog) {
    dialog.dismissViewController(true);
    if (onShareDialogFinished_) onShareDialogFinished_();
}

// ---- the automatic posts

void SessionDetailSharing::startSharingAutomaticShareActions() {
    automaticShareActions_.clear();
    auto screen = screen_.lock();
    auto settings = KVFramework::sharedKVFramework()->settings();
    auto facebook = FacebookModule::sharedFacebookModule();
    if (facebook && facebook->postPermissionsGranted() && settings && settings->facebookPostMode() == 0) {
        auto action = ShareSessionActionFacebook::make(session_);
        action->setViewcontroller(screen);
        automaticShareActions_.push_back(action);
    }
    auto twitter = TwitterModule::sharedTwitterModule();
    if (twitter && twitter->isTwitterAvailable() && settings && settings->twitterPostMode() == 0) {
        auto action = std::make_shared<ShareSessionActionTwitter>(session_);
        action->setViewcontroller(screen);
        automaticShareActions_.push_back(action);
    }
    if (automaticShareActions_.empty()) {
        if (!platform::UserDefaults::standard().boolForKey(kShareIconAlreadyPressed)) displaySharingHint();
        return;
    }
    // Set before the first action runs: shareSessionActionDone ignores news while sharing_ is
    // false, so an action that finished at once would otherwise be missed. Clearing the start flag
    // keeps a later load or upload from posting again.
    sharing_ = true;
    currentShareAction_ = 0;
    shouldStartAutoSharingActions_ = false;
    runCurrentSharingAction();
}

// The list must not be empty, as at throws on a bad index. The panel comes first because showing
// it puts the bar back to 0.1, which would wipe out the 1.0 of an action that finished at once.
void SessionDetailSharing::runCurrentSharingAction() {
    auto action = automaticShareActions_.at(static_cast<std::size_t>(currentShareAction_));
    showSessionUploadViewWithInfoText(
        KVFillFormat(KVLocalizedString("Sharing session on %@", "Sharing session on %@"), {nameForSharingAction(*action)}));
    action->runAction();
}

// The panel is already up from the first post, so only its bar and text change.
void SessionDetailSharing::startNextSharingAction() {
    if (!sharing_) return;
    ++currentShareAction_;
    if (currentShareAction_ >= static_cast<int>(automaticShareActions_.size())) return;
    uploadSessionProgressView_->setProgress(sharing_kFirstProgress);
    auto action = automaticShareActions_[static_cast<std::size_t>(currentShareAction_)];
    uploadSessionLabel_->setText(
        KVFillFormat(KVLocalizedString("Sharing session on %@", "Sharing session on %@"), {nameForSharingAction(*action)}));
    action->runAction();
}

void SessionDetailSharing::shareSessionActionDone(const platform::Notification& notification) {
    uploadSessionProgressView_->setProgress(1.0f);
    if (!sharing_ || currentShareAction_ >= static_cast<int>(automaticShareActions_.size())) return;
    // Only the post under way moves the list on; the share dialog's rows post the same news.
    if (notification.sender != automaticShareActions_[static_cast<std::size_t>(currentShareAction_)].get()) return;
    // With two posts, news at index 0 fails this test (0 >= 1) and schedules the next one; news at
    // index 1 passes and ends the run.
    if (currentShareAction_ >= static_cast<int>(automaticShareActions_.size()) - 1) {
        afterDelay(kHidePanelDelaySeconds, [](SessionDetailSharing& s) { s.hideUploadSessionView(); });
        // Cleared at once, so further news is ignored while the panel waits to be hidden.
        sharing_ = false;
        // Dropped once the notification has been delivered: the action is still posting it.
        afterDelay(0, [](SessionDetailSharing& s) {
            // A new run may have begun before this call gets its turn; its actions must stay.
            if (!s.sharing_) s.automaticShareActions_.clear();
        });
        return;
    }
    afterDelay(kNextPostDelaySeconds, [](SessionDetailSharing& s) { s.startNextSharingAction(); });
}

// Goes by the action's dynamic type; an action of another type gets an empty name.
std::string SessionDetailSharing::nameForSharingAction(const ShareSessionAction& action) {
    if (dynamic_cast<const ShareSessionActionFacebook*>(&action)) return "Facebook";
    if (dynamic_cast<const ShareSessionActionTwitter*>(&action)) return "Twitter";
    return {};
}

// ---- the panel

void SessionDetailSharing::showSessionUploadViewWithInfoText(const std::string& text) {
    auto screen = screen_.lock();
    if (!screen) return;
    // networkConnectingFailed hides the bar, so each showing has to bring it back.
    uploadSessionProgressView_->setHidden(false);
    // The share button stays disabled while the panel is up; hideUploadSessionView enables it
    // again.
    shareButton_->setEnabled(false);
    uploadSessionLabel_->setText(text);
    auto& view = *screen->view();
    // The panel starts just below the visible area: in a view 416 points high it slides from y 416
    // up to 366.
    const float bottom = view.bounds().height();
    uploadSessionView_->setFrame(ui::Rect(0, bottom, kPanelWidth, kPanelHeight));
    uploadSessionProgressView_->setProgress(sharing_kFirstProgress);
    view.addSubview(uploadSessionView_);
    auto panel = uploadSessionView_;
    ui::Animation::animate(kPanelSlideSeconds, [panel, bottom] {
        panel->setFrame(ui::Rect(0, bottom - kPanelHeight, kPanelWidth, kPanelHeight));
    });
}

// Moves the panel down by its own height from wherever it is, for example from 366 to 416, and
// takes it out of the view only when the slide has ended.
void SessionDetailSharing::hideUploadSessionView() {
    shareButton_->setEnabled(true);
    auto panel = uploadSessionView_;
    const ui::Rect f = panel->frame();
    ui::Animation::animate(
        kPanelSlideSeconds, [panel, f] { panel->setFrame(ui::Rect(f.x(), f.y() + f.height(), f.width(), f.height())); },
        [weak = std::weak_ptr<ui::View>(panel)](bool) {
            if (auto p = weak.lock()) p->removeFromSuperview();
        });
}

// The answer's content is not looked at; its arrival alone fills the bar and closes the panel a
// second later.
void SessionDetailSharing::additionalSessionInfoUploadDone(const platform::Value&) {
    uploadSessionProgressView_->setProgress(1.0f);
    afterDelay(kHidePanelDelaySeconds, [](SessionDetailSharing& s) { s.hideUploadSessionView(); });
}

KVServerCallback SessionDetailSharing::additionalSessionInfoUploadCallback() {
    auto callback = KVServerCallback::make(shared_from_this(), &SessionDetailSharing::additionalSessionInfoUploadDone);
    callback.failed = [weak = weak_from_this()](const std::string&) {
        auto s = weak.lock();
        if (!s) return;
        s->networkConnectingFailed();
        // There is nothing left to cancel, so the button now only puts the panel away.
        s->setCancelButtonClosesPanel(true);
    };
    return callback;
}

// ---- the hint

void SessionDetailSharing::displaySharingHint() {
    auto screen = screen_.lock();
    // One hint at a time: a second request leaves the one on show as it is.
    if (hintView_ || !screen) return;
    hintView_ = std::make_shared<KVPopTipView>(
        KVLocalizedString("Share this session with your friends!", "Share this session with your friends!"), kHintMaxWidth);
    hintView_->setTipColor(ui::Color::lightGray());
    hintView_->setTextColor(ui::Color::white(0.2f));
    // The hint belongs to this object, so its handler must hold it weakly to avoid a cycle.
    hintView_->setOnDismissedByUser([weak = weak_from_this()](KVPopTipView&) {
        if (auto self = weak.lock()) self->popTipViewWasDismissedByUser();
    });
    // The share button sits at the right end of the navigation bar, just above the view.
    auto& view = *screen->view();
    // In a view 320 points wide the pointer's tip lands at x 295 on the top edge.
    hintView_->presentPointingAtPoint(ui::Point{view.bounds().width() - 25, 0}, view, true);
    // If the hint has already gone by then, dismissSharingHint finds none and returns.
    afterDelay(kHintShownSeconds, [](SessionDetailSharing& s) { s.dismissSharingHint(); });
}

// Does not mark the hint as seen, so one that merely timed out can be offered again. The reference
// is dropped at once, which leaves room for a new hint.
void SessionDetailSharing::dismissSharingHint() {
    if (!hintView_) return;
    hintView_->dismissAnimated(true);
    hintView_.reset();
}

// Sets the same key as a press of the share button, so a tap on the hint also ends the hints for
// good.
void SessionDetailSharing::popTipViewWasDismissedByUser() {
    hintView_.reset();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(kShareIconAlreadyPressed, true);
    defaults.synchronize();
}

// ---- the direct upload path

void SessionDetailSharing::uploadSession() {
    auto user = sharingUser();
    auto reachability = KVFInternetReachabilityModule::sharedKVFInternetReachabilityModule();
    // Leaves silently, with no panel, if there is no user or only a local one, no session or one
    // already transferred, or no internet connection.
    if (!user || user->isLocal() || !session_ || session_->isTransferCompleted() || !reachability ||
        !reachability->isInternetReachable())
        return;
    uploader_ = std::make_shared<KVSessionUploader>(session_);
    // The delegate and the cleared flag must be in place before start, whose first report may come
    // at once. A flag left over from an earlier cancel would make a real failure look like a
    // cancelled upload.
    uploader_->setDelegate(weak_from_this());
    uploadWasCanceled_ = false;
    uploader_->start();
}

void SessionDetailSharing::cancelSessionUpload() {
    hideUploadSessionView();
    // Set before cancel, so that a finish reported from within that call is taken as the user's
    // wish and shows no error.
    uploadWasCanceled_ = true;
    if (uploader_) uploader_->cancel();
}

void SessionDetailSharing::sessionUploaderStartedUploading(KVSessionUploader&) {
    // An earlier failure may have left the button as Close; a running upload needs Cancel.
    setCancelButtonClosesPanel(false);
    showSessionUploadViewWithInfoText(KVLocalizedString("Uploading session", "Uploading session"));
}

void SessionDetailSharing::sessionUploaderChangedProgress(KVSessionUploader&, float progress) {
    uploadSessionProgressView_->setProgress(progress);
}

void SessionDetailSharing::sessionUploaderFinishedUploadingWithSuccess(KVSessionUploader&, bool success) {
    if (success) {
        auto user = sharingUser();
        // Logged for successful uploads only; a missing user counts as a normal login.
        platform::Analytics::shared().logEvent(
            "SportSession.Uploaded",
            {{"LoginType", user && user->isFacebookUser() ? "Facebook" : "Normal"}, {"RecordingMode", "GPS"}});
    }
    // A cancelled upload still leads on to the automatic posts, while a failed one does not. The
    // hiding starts at 0.5 s and slides for 0.7 s, so it ends at about 1.2 s, before the posts
    // bring the panel back at 1.5 s.
    if (success || uploadWasCanceled_) {
        afterDelay(kUploadPanelHideSeconds, [](SessionDetailSharing& s) { s.hideUploadSessionView(); });
        if (shouldStartAutoSharingActions_)
            afterDelay(kSharingAfterUploadSeconds, [](SessionDetailSharing& s) { s.startSharingAutomaticShareActions(); });
        return;
    }
    // The panel stays up with the error text until the user closes it.
    networkConnectingFailed();
    setCancelButtonClosesPanel(true);
}

// Changes only what the panel shows; it neither brings the panel up nor changes the button's role,
// which callers do themselves.
void SessionDetailSharing::networkConnectingFailed() {
    uploadSessionProgressView_->setHidden(true);
    uploadSessionLabel_->setText(
        KVLocalizedString("An error occured - please try again later", "An error occured - please try again later"));
}
