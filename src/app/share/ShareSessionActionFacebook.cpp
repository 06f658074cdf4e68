#include "app/share/ShareSessionActionFacebook.h"

#include "app/share/ShareSessionActionCompetition.h"
#include "app/social/SocialNetworkSettingsTableViewController.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/social/FacebookModule.h"
#include "platform/MainLoop.h"
#include "platform/analytics/Analytics.h"
#include "ui/ControllerRegistry.h"
#include "ui/NavigationController.h"

namespace {

constexpr double kSocialTabDelaySeconds = 0.4;

}  // namespace

std::shared_ptr<SocialNetworkSettingsTableViewController> pushSocialNetworkSettings(ui::ViewController* from) {
    auto screen = std::dynamic_pointer_cast<SocialNetworkSettingsTableViewController>(
        ui::ControllerRegistry::shared().make(SocialNetworkSettingsTableViewController::kClassName));
    if (!screen) screen = std::make_shared<SocialNetworkSettingsTableViewController>();
    auto* nav = from ? from->navigationController() : nullptr;
    if (!nav) return nullptr;
    nav->pushViewController(screen, true);
    return screen;
}

void goToSocialNetworkSettingsFrom(ui::ViewController* from, const void* sender) {
    if (from) from->dismissViewController(true);
    postNotificationNameObjectUserObject(kNotifyGoToSettingsTab, sender);
    platform::MainLoop::main().callAfter(kSocialTabDelaySeconds, [sender] {
        postNotificationNameObjectUserObject(kNotifyGoToSocialNetworkSettingsTab, sender);
    });
}

std::shared_ptr<ShareSessionActionFacebook> ShareSessionActionFacebook::make(std::shared_ptr<KVSession> session) {
    auto action = std::make_shared<ShareSessionActionFacebook>(std::move(session));
    if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->addDelegate(action);
    return action;
}

ShareSessionActionFacebook::ShareSessionActionFacebook(std::shared_ptr<KVSession> session)
    : ShareSessionAction(std::move(session)) {
    setTitle("Facebook");
    setIconNamed("share_facebook.png");
    auto& center = platform::NotificationCenter::defaultCenter();
    // The module's news is broadcast: only the action whose post is under way takes it. A failed
    // graph request is heard as a listener (a refusal may ask for the permissions first); the
    // notification that follows it carries its "code" and is left alone here.
    center.observe(observers_, kNotifyFacebookRequestFailed, nullptr, [this](const platform::Notification& n) {
        if (state() != kStateWorking || n.userObject().contains("code")) return;
        const std::string reason = n.userObject()[FacebookModule::kReasonKey].toString();
        postEnded(reason.empty() ? KVLocalizedString("No Connection", "No Connection") : reason);
    });
    center.observe(observers_, kNotifyFacebookStatusUpdateCanceled, nullptr, [this](const platform::Notification&) {
        if (state() == kStateWorking) postEnded({});  // the rider cancelled the editor
    });
    // The post waits for a login (the permissions asked after a refusal, or the module holding
    // the post back until they are granted): one that does not complete ends it.
    center.observe(observers_, kNotifyFacebookConnectDialogCanceled, nullptr, [this](const platform::Notification&) {
        if (state() == kStateWorking)
            postEnded(KVLocalizedString("Not connected", "Short reason of a failed post: the social network's login did not complete"));
    });
}

ShareSessionActionFacebook::~ShareSessionActionFacebook() {
    if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->removeDelegate(this);
}

void ShareSessionActionFacebook::runAction() {
    auto facebook = FacebookModule::sharedFacebookModule();
    if (!facebook || !facebook->isConnected()) {
        pushSocialNetworkSettings(viewcontroller().get());
        return;
    }
    ShareSessionAction::runAction();
    platform::Dictionary payload{{"localSessionId", session() ? session()->lokalSessionID() : -1}};
    if (competitionAction_) payload["rank"] = competitionAction_->rank();
    postNotificationNameObjectUserObject(kNotifyFacebookUpdateWithSessionObject, this, platform::Value(std::move(payload)));
    platform::Analytics::shared().logEvent("Share.Facebook");
}

// The module reports to every listener: only the action whose post is under way takes a
// result as its own, so another row is never marked posted.
void ShareSessionActionFacebook::facebookModuleRequestDidSucceed(FacebookModule&, const platform::Value&) {
    if (state() != kStateWorking) return;
    requestedPostPermissions_ = false;
    done();
}

void ShareSessionActionFacebook::facebookModuleRequestDidFailWithError(FacebookModule& module,
                                                                       platform::social::SocialGraphRequest&,
                                                                       const platform::social::RequestError& error) {
    if (state() != kStateWorking) return;
    if (!requestedPostPermissions_ && error.code == kPermissionRefused) {
        requestedPostPermissions_ = true;
        module.requestPostPermissions();
        return;
    }
    postEnded(FacebookModule::failureReason(error));
}

void ShareSessionActionFacebook::postEnded(const std::string& reason) {
    requestedPostPermissions_ = false;
    endUnposted(reason, viewcontroller());
}

void ShareSessionActionFacebook::facebookModuleLoginDidSucceed(FacebookModule&) {
    if (requestedPostPermissions_ && state() == kStateWorking) runAction();
}

void ShareSessionActionFacebook::alertViewClickedButtonAtIndex(ui::AlertView&, int index) {
    if (index == 1) goToSocialNetworkSettingsFrom(viewcontroller().get(), this);
}
