#pragma once
// What the ride detail screen does about sharing: its share button (which opens the share
// dialog, uploading a ride not yet on the service), and for a ride that has just ended the
// automatic posts to the social network and the microblogging service, one after the other,
// with a panel at the bottom of the screen showing what is going on; a hint at the share
// button when nothing is posted by itself; and the panel for other uploads (additional ride
// information, the direct upload path).
//
// Owned by the screen; holds the screen weakly. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/elements/KVPopTipView.h"
#include "app/share/ShareSessionViewController.h"
#include "framework/server/KVServerCallback.h"
#include "framework/server/KVSessionUploader.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/ProgressView.h"

class KVSession;
class ShareSessionAction;

class SessionDetailSharing : public ShareSessionViewControllerDelegate,
                             public KVSessionUploaderDelegate,
                             public std::enable_shared_from_this<SessionDetailSharing> {
public:
    static constexpr const char* kShareIconAlreadyPressed = "kShareIconAlreadyPressed";
    static constexpr float kPanelHeight = 50;           // points
    static constexpr float kPanelWidth = 320;           // points
    static constexpr double kPanelSlideSeconds = 0.7;
    static constexpr double kNextPostDelaySeconds = 1.0;
    static constexpr double kHidePanelDelaySeconds = 1.0;
    static constexpr double kHintShownSeconds = 3.0;
    static constexpr double kUploadPanelHideSeconds = 0.5;
    static constexpr double kSharingAfterUploadSeconds = 1.5;
    static constexpr float kHintMaxWidth = 150;         // points

    // Built when the screen's view has loaded: the share button goes on the right of its
    // navigation item, the panel is made, and the action-done notification is watched.
    static std::shared_ptr<SessionDetailSharing> attach(const std::shared_ptr<ui::ViewController>& screen,
                                                        std::shared_ptr<KVSession> session, bool fromSessionClosed);
    SessionDetailSharing(std::weak_ptr<ui::ViewController> screen, std::shared_ptr<KVSession> session);
    ~SessionDetailSharing() override;

    // The screen's follow-up once the background load ended: the share dialog for a ride
    // uploaded automatically, else the automatic posts.
    void backgroundLoadFinished(bool fromSessionClosed, bool switchToAdditionalInfos);
    bool shouldAutoUploadSession() const;
    // What the screen does after the share dialog closed (rating prompts).
    void setOnShareDialogFinished(std::function<void()> f) { onShareDialogFinished_ = std::move(f); }

    void share();
    void shareSessionViewControllerDidFinish(ShareSessionViewController& dialog) override;

    void startSharingAutomaticShareActions();
    void startNextSharingAction();
    void shareSessionActionDone(const platform::Notification& notification);
    static std::string nameForSharingAction(const ShareSessionAction& action);

    void showSessionUploadViewWithInfoText(const std::string& text);
    void hideUploadSessionView();

    void displaySharingHint();
    void dismissSharingHint();
    // A tap on the hint: it is not shown again.
    void popTipViewWasDismissedByUser();

    void additionalSessionInfoUploadDone(const platform::Value& answer);
    // The receiver of the additional-information upload: its answer ends the panel, and so does
    // its end without answer, with the panel's error text and a Close button.
    KVServerCallback additionalSessionInfoUploadCallback();

    void uploadSession();
    void cancelSessionUpload();
    void sessionUploaderStartedUploading(KVSessionUploader& uploader) override;
    void sessionUploaderChangedProgress(KVSessionUploader& uploader, float progress) override;
    void sessionUploaderFinishedUploadingWithSuccess(KVSessionUploader& uploader, bool success) override;
    void networkConnectingFailed();

    // State the screen and tests read.
    const std::shared_ptr<ui::BarButtonItem>& shareButton() const { return shareButton_; }
    const std::vector<std::shared_ptr<ShareSessionAction>>& automaticShareActions() const { return automaticShareActions_; }
    bool isSharingAutomatically() const { return sharing_; }
    int currentShareAction() const { return currentShareAction_; }
    bool shouldStartAutoSharingActions() const { return shouldStartAutoSharingActions_; }
    const std::shared_ptr<ui::View>& uploadSessionView() const { return uploadSessionView_; }
    const std::shared_ptr<ui::Label>& uploadSessionLabel() const { return uploadSessionLabel_; }
    const std::shared_ptr<ui::ProgressView>& uploadSessionProgressView() const { return uploadSessionProgressView_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<KVPopTipView>& hintView() const { return hintView_; }
    const std::shared_ptr<KVSessionUploader>& uploader() const { return uploader_; }
    bool uploadWasCanceled() const { return uploadWasCanceled_; }

private:
    void buildPanel();
    void setCancelButtonClosesPanel(bool closes);
    void runCurrentSharingAction();
    void afterDelay(double seconds, std::function<void(SessionDetailSharing&)> then);

    std::weak_ptr<ui::ViewController> screen_;
    std::shared_ptr<KVSession> session_;
    std::shared_ptr<ui::BarButtonItem> shareButton_;
    std::vector<std::shared_ptr<ShareSessionAction>> automaticShareActions_;
    bool sharing_ = false;  // a list of automatic posts is running
    int currentShareAction_ = 0;
    bool shouldStartAutoSharingActions_ = false;
    std::shared_ptr<ui::View> uploadSessionView_;
    std::shared_ptr<ui::Label> uploadSessionLabel_;
    std::shared_ptr<ui::ProgressView> uploadSessionProgressView_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<KVSessionUploader> uploader_;
    bool uploadWasCanceled_ = false;
    std::shared_ptr<KVPopTipView> hintView_;
    std::function<void()> onShareDialogFinished_;
    platform::ObserverBag observers_;
};
