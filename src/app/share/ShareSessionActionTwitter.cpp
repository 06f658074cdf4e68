/*
 * Hands a ride to the Twitter module by notification and takes the outcome back the same way.
 * runAction() posts when an account is available; otherwise it opens the settings screen with this
 * action as its delegate, and when that screen finishes the action tries again. Results count only
 * in kStateWorking, so a row that is not posting ignores them.
 */
#include "app/share/ShareSessionActionTwitter.h"

#include "app/share/ShareSessionActionFacebook.h"
#include "app/social/SocialNetworkSettingsTableViewController.h"
#include "framework/core/KVNotifications.h"
#include "framework/records/KVSession.h"
#include "framework/social/TwitterModule.h"
#include "platform/analytics/Analytics.h"
#include "ui/NavigationController.h"

ShareSessionActionTwitter::ShareSessionActionTwitter(std::shared_ptr<KVSession> session)
    : ShareSessionAction(std::move(session)) {
    setTitle("Twitter");
    setIconNamed("share_twitter.png");
    // The callbacks hold a bare `this`, so the registrations kept in observers_ must not outlive
    // the object.
    auto& center = platform::NotificationCenter::defaultCenter();
    // The module's results are broadcast: only the action whose post is under way takes them.
    center.observe(observers_, kNotifyTwitterUpdateDone, nullptr, [this](const platform::Notification&) {
        if (state() == kStateWorking) twitterPostDone();
    });
    center.observe(observers_, kNotifyTwitterUpdateCanceled, nullptr, [this](const platform::Notification& n) {
        if (state() == kStateWorking) twitterUpdateCanceled(n.userObject().toString());
    });
}

ShareSessionActionTwitter::~ShareSessionActionTwitter() = default;

void ShareSessionActionTwitter::runAction() {
    auto twitter = TwitterModule::sharedTwitterModule();
    if (!twitter || !twitter->isTwitterAvailable()) {
        if (auto screen = pushSocialNetworkSettings(viewcontroller().get()))
            screen->setFinishDelegate(std::static_pointer_cast<ShareSessionActionTwitter>(shared_from_this()));
        // Leaves before the base call, so a row that only waits for an account is not started and
        // no post goes out.
        return;
    }
    ShareSessionAction::runAction();
    postNotificationNameObjectUserObject(kNotifySendTwitterStatusUpdateWithSessionObject, this,
                                         platform::Value(session() ? session()->lokalSessionID() : -1));
    platform::Analytics::shared().logEvent("Share.Twitter");
}

void ShareSessionActionTwitter::twitterPostDone() { done(); }

void ShareSessionActionTwitter::twitterUpdateCanceled(const std::string& reason) { endUnposted(reason, viewcontroller()); }

void ShareSessionActionTwitter::socialNetworkSettingsTableViewControllerDidFinishWithSuccess(
    SocialNetworkSettingsTableViewController& screen, bool) {
    if (auto* nav = screen.navigationController()) nav->popViewController(true);
    auto twitter = TwitterModule::sharedTwitterModule();
    // The success flag is not used. The module is asked again instead, so runAction() is entered
    // only when it can post and does not reopen the settings.
    if (twitter && twitter->isTwitterAvailable()) runAction();
}

void ShareSessionActionTwitter::alertViewClickedButtonAtIndex(ui::AlertView&, int index) {
    if (index == 1) goToSocialNetworkSettingsFrom(viewcontroller().get(), this);
}
