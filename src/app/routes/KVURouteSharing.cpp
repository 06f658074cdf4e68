#include "app/routes/KVURouteSharing.h"

#include "app/mail/KVMailComposer.h"
#include "app/tools/Tools.h"
#include "framework/core/KVFramework.h"
#include "framework/core/KVFrameworkSettings.h"
#include "framework/core/KVNotifications.h"
#include "framework/formatter/KVDistanceFormatter.h"
#include "framework/formatter/KVElevationFormatter.h"
#include "framework/formatter/KVLocalizedText.h"
#include "framework/social/FacebookModule.h"
#include "framework/social/TwitterModule.h"
#include "platform/analytics/Analytics.h"
#include "ui/ActivityOverlayView.h"
#include "ui/AlertView.h"
#include "ui/ImageLibrary.h"
#include "ui/Window.h"

namespace {

constexpr int kHttpForbidden = 403;

bool metricUnits() {
    auto settings = KVFramework::sharedKVFramework()->settings();
    return !settings || settings->isMetric();
}

}  // namespace

std::shared_ptr<KVURouteSharing> KVURouteSharing::attach(const std::shared_ptr<ui::ViewController>& screen,
                                                         std::shared_ptr<KVFRouteProtocol> route) {
    auto sharing = std::make_shared<KVURouteSharing>(screen, std::move(route));
    std::weak_ptr<KVURouteSharing> weak = sharing;
    sharing->shareButton_ = std::make_shared<ui::BarButtonItem>(ui::BarButtonItem::SystemItem::Action, [weak](ui::BarButtonItem&) {
        if (auto s = weak.lock()) s->onShareButton();
    });
    // The bar draws no picture of its own for the system's share item.
    sharing->shareButton_->setImage(ui::ImageLibrary::shared().image("share_action.png"));
    sharing->registerNotifications();
    return sharing;
}

KVURouteSharing::KVURouteSharing(std::weak_ptr<ui::ViewController> screen, std::shared_ptr<KVFRouteProtocol> route)
    : screen_(std::move(screen)), route_(std::move(route)) {}

KVURouteSharing::~KVURouteSharing() {
    if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->removeDelegate(this);
}

void KVURouteSharing::registerNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<KVURouteSharing> weak = weak_from_this();
    auto on = [&](const char* name, void (KVURouteSharing::*handler)()) {
        center.observe(observers_, name, nullptr, [weak, handler](const platform::Notification&) {
            if (auto s = weak.lock()) ((*s).*handler)();
        });
    };
    // Whoever started the post: the outcome is shown all the same.
    on(kNotifyFacebookStatusUpdateDone, &KVURouteSharing::postSucceeded);
    on(kNotifyTwitterUpdateDone, &KVURouteSharing::postSucceeded);
    // A cancellation that carries its reason (a post that failed) says it; a bare one only ends the wait.
    for (const char* name : {kNotifyFacebookStatusUpdateCanceled, kNotifyTwitterUpdateCanceled})
        center.observe(observers_, name, nullptr, [weak](const platform::Notification& n) {
            if (auto s = weak.lock()) s->postCancelled(n.userObject().isString() ? n.userObject().toString() : std::string());
        });
    on(kNotifyFacebookRequestFailed, &KVURouteSharing::showNoConnection);
}

void KVURouteSharing::watchConnectionErrors() {
    if (watchingConnectionErrors_) return;
    watchingConnectionErrors_ = true;
    std::weak_ptr<KVURouteSharing> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().observe(connectionObservers_, kNotifyRESTRequestFailedWithObject, nullptr,
                                                          [weak](const platform::Notification&) {
                                                              if (auto s = weak.lock()) s->showNoConnection();
                                                          });
}

platform::Value KVURouteSharing::sharePayload() const {
    return platform::Value(platform::Dictionary{{"routeId", route_ ? route_->globalRouteId() : std::string()}});
}

void KVURouteSharing::onShareButton() {
    std::weak_ptr<KVURouteSharing> weak = weak_from_this();
    auto icon = [weak](void (KVURouteSharing::*action)()) {
        return [weak, action] {
            if (auto s = weak.lock()) ((*s).*action)();
        };
    };
    auto& images = ui::ImageLibrary::shared();
    sharePanel_ = IconActionSheet::sheetWithTitle(std::string());
    sharePanel_->addIconWithTitleImageBlockAtIndex(KVLocalizedString("Facebook", "Facebook"), images.image("KVActivityFacebook"),
                                                   icon(&KVURouteSharing::shareOnFacebook), -1);
    sharePanel_->addIconWithTitleImageBlockAtIndex(KVLocalizedString("Twitter", "Twitter"), images.image("KVActivityTwitter"),
                                                   icon(&KVURouteSharing::shareOnTwitter), -1);
    sharePanel_->addIconWithTitleImageBlockAtIndex(KVLocalizedString("Mail", "Mail"), images.image("KVActivityMail"),
                                                   icon(&KVURouteSharing::shareViaMail), -1);
    sharePanel_->presentFrom(nullptr);
}

void KVURouteSharing::shareOnFacebook() {
    auto facebook = FacebookModule::sharedFacebookModule();
    if (facebook && facebook->postPermissionsGranted()) {
        facebook->addDelegate(weak_from_this());
        requestedPostPermissions_ = false;
        sendFacebookShareRequest();
    } else if (facebook && facebook->isConnected()) {
        facebook->addDelegate(weak_from_this());
        requestedPostPermissions_ = true;
        facebook->requestPostPermissions();
    } else {
        showNoAccountAlert(KVLocalizedString("You have to provide an account to share on Facebook. You can do this in the settings.",
                                             "Warning no facebook account provided"));
    }
}

void KVURouteSharing::sendFacebookShareRequest() {
    watchConnectionErrors();
    showWait();
    postNotificationNameObjectUserObject(kNotifyFacebookUpdateWithRouteId, nullptr, sharePayload());
}

void KVURouteSharing::facebookModuleLoginDidSucceed(FacebookModule&) {
    if (requestedPostPermissions_) sendFacebookShareRequest();
}

void KVURouteSharing::facebookModuleRequestDidSucceed(FacebookModule&, const platform::Value&) { stopListeningToFacebook(); }

void KVURouteSharing::facebookModuleRequestDidFailWithError(FacebookModule& facebook, platform::social::SocialGraphRequest&,
                                                            const platform::social::RequestError& error) {
    // A missing post permission is asked for once; the login answer then resends the share.
    if (!requestedPostPermissions_ && error.code == kHttpForbidden) {
        requestedPostPermissions_ = true;
        facebook.requestPostPermissions();
        return;
    }
    stopListeningToFacebook();
    facebookPostFailed();
}

void KVURouteSharing::facebookPostFailed() { showNoConnection(); }

void KVURouteSharing::stopListeningToFacebook() {
    if (auto facebook = FacebookModule::sharedFacebookModule()) facebook->removeDelegate(this);
}

void KVURouteSharing::shareOnTwitter() {
    auto twitter = TwitterModule::sharedTwitterModule();
    if (!twitter || !twitter->isTwitterAvailable()) {
        showNoAccountAlert(KVLocalizedString("You have to provide an account to share on Twitter. You can do this in the settings.",
                                             "Warning no twitter account provided"));
        return;
    }
    watchConnectionErrors();
    showWait();
    postNotificationNameObjectUserObject(kNotifySendTwitterStatusUpdateWithRouteId, nullptr, sharePayload());
}

std::string KVURouteSharing::mailSubject() const {
    KVDistanceFormatter distance(1, metricUnits(), true);
    return KVFillFormat(KVLocalizedString("%@, a %@ route from %@",
                                          "'share route' email subject with format '<route name>, a <distance> route from <app name>"),
                        {route_ ? route_->name() : std::string(),
                         distance.stringForObjectValue(platform::Value(route_ ? route_->distance() : 0)).value_or(""),
                         Tools::bundleDisplayName()});
}

std::string KVURouteSharing::mailBody() const {
    const bool metric = metricUnits();
    KVDistanceFormatter distance(1, metric, true);
    KVElevationFormatter ascent(1, metric, true);
    const std::string id = route_ ? route_->globalRouteId() : std::string();
    return KVFillFormat(
        "%@<br/>%@<br/>%@<br/>%@<br/>",
        {KVFillFormat(KVLocalizedString("Have a look at this route from %@:",
                                        "'share route' email first line with format 'have a look at this route from <App name>:'"),
                      {Tools::bundleDisplayName()}),
         KVFillFormat("%@: %@", {KVLocalizedString("Distance", "Distance"),
                                 distance.stringForObjectValue(platform::Value(route_ ? route_->distance() : 0)).value_or("")}),
         KVFillFormat("%@: %@", {KVLocalizedString("Elevation Gain", "Elevation Gain"),
                                 ascent.stringForObjectValue(platform::Value(route_ ? route_->elevationGain() : 0)).value_or("")}),
         KVFramework::sharedKVFramework()->productHomepageUrl() + "/routes/" + id});
}

void KVURouteSharing::shareViaMail() {
    if (!ui::MailComposeViewController::canSendMail()) {
        showNoAccountAlert(KVLocalizedString("You have to provide an account to share via Mail. You can do this in the settings of your phone.",
                                             "Warning no mail account on the phone provided"));
        return;
    }
    KVMailComposer::showSendMailDialogWithRecipientSubjectBodyViewControllerDelegate(std::nullopt, mailSubject(), mailBody(),
                                                                                     screen_.lock().get(), weak_from_this());
    if (sharePanel_) sharePanel_->dismiss();
}

void KVURouteSharing::mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult result,
                                                               const std::string&) {
    const bool sent = result == ui::MailComposeResult::Sent;
    mc.dismissViewController(true, [sent] {
        if (sent) platform::Analytics::shared().logEvent("Share.Route.Mail.Done");
    });
}

void KVURouteSharing::showNoAccountAlert(const std::string& text) {
    ui::AlertView::make("", text, {}, KVLocalizedString("Dismiss", "Dismiss"))->show();
}

void KVURouteSharing::postSucceeded() {
    if (auto* host = overlayHost()) ui::ActivityOverlayView::showDone(*host, "");
    if (sharePanel_) sharePanel_->dismiss();
}

void KVURouteSharing::postCancelled(const std::string& reason) {
    auto* host = overlayHost();
    if (!host) return;
    if (reason.empty()) ui::ActivityOverlayView::hide(*host);
    else ui::ActivityOverlayView::showError(*host, reason);
}

void KVURouteSharing::showNoConnection() {
    if (auto* host = overlayHost()) ui::ActivityOverlayView::showError(*host, KVLocalizedString("No Connection", "No Connection"));
}

ui::View* KVURouteSharing::overlayHost() const {
    // A route screen the rider has left shows nothing of a share it began.
    auto screen = screen_.lock();
    if (!screen || !screen->isVisible()) return nullptr;
    // Over the whole window, so the share sheet does not hide it.
    if (auto* window = ui::Window::keyWindow()) return window;
    return screen->view().get();
}

void KVURouteSharing::showWait() {
    auto screen = screen_.lock();
    if (auto* host = overlayHost()) ui::ActivityOverlayView::showActivityFor(*screen, *host, "");
}
