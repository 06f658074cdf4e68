#pragma once
// The route detail screen's share button: an icon sheet with a social-network post, a
// microblog post and a mail. The two posts are made by the framework's social modules from the
// route's server id; this only starts them and shows their progress and outcome in the
// activity overlay. The mail is written here.
//
// Owned by the screen; holds the screen weakly. Main thread only.
#include <memory>
#include <string>

#include "app/elements/IconActionSheet.h"
#include "framework/records/KVFRouteProtocol.h"
#include "framework/social/FacebookModuleDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "ui/BarButtonItem.h"
#include "ui/MailComposeViewController.h"
#include "ui/ViewController.h"

class KVURouteSharing : public FacebookModuleDelegate,
                        public ui::MailComposeDelegate,
                        public std::enable_shared_from_this<KVURouteSharing> {
public:
    // Made when the screen's view has loaded; the outcome notifications are watched from now on.
    static std::shared_ptr<KVURouteSharing> attach(const std::shared_ptr<ui::ViewController>& screen,
                                                   std::shared_ptr<KVFRouteProtocol> route);
    KVURouteSharing(std::weak_ptr<ui::ViewController> screen, std::shared_ptr<KVFRouteProtocol> route);
    ~KVURouteSharing() override;

    void onShareButton();
    void shareOnFacebook();
    void shareOnTwitter();
    void shareViaMail();
    void sendFacebookShareRequest();
    void facebookPostFailed();

    void facebookModuleLoginDidSucceed(FacebookModule&) override;
    void facebookModuleRequestDidSucceed(FacebookModule&, const platform::Value&) override;
    void facebookModuleRequestDidFailWithError(FacebookModule&, platform::social::SocialGraphRequest&,
                                               const platform::social::RequestError& error) override;
    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult result,
                                                  const std::string& error) override;

    // The share request's payload: {"routeId": the route's server id}.
    platform::Value sharePayload() const;
    std::string mailSubject() const;
    std::string mailBody() const;

    const std::shared_ptr<ui::BarButtonItem>& shareButton() const { return shareButton_; }
    const std::shared_ptr<IconActionSheet>& sharePanel() const { return sharePanel_; }
    bool requestedPostPermissions() const { return requestedPostPermissions_; }

private:
    void registerNotifications();
    void watchConnectionErrors();
    void stopListeningToFacebook();
    void showNoAccountAlert(const std::string& text);
    void postSucceeded();
    void postCancelled(const std::string& reason);
    void showNoConnection();
    ui::View* overlayHost() const;
    // The share's wait, shown for the route screen and gone with it.
    void showWait();

    std::weak_ptr<ui::ViewController> screen_;
    std::shared_ptr<KVFRouteProtocol> route_;
    std::shared_ptr<ui::BarButtonItem> shareButton_;
    std::shared_ptr<IconActionSheet> sharePanel_;
    bool requestedPostPermissions_ = false;
    bool watchingConnectionErrors_ = false;
    platform::ObserverBag observers_;
    platform::ObserverBag connectionObservers_;
};
