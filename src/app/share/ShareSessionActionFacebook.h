#pragma once
// Posts the ride to the social network through its module, which asks the web service for the
// post. Without a connection it opens the "Social" settings screen instead. A post refused
// for want of permission (HTTP 403) asks once for the post permissions and is repeated after
// the login. A post that ends any other way than posted (a failed request, a post the web
// service did not prepare, a login that did not complete, a cancelled editor) leaves the row to
// be tapped again, lets an automatic run go on without it, and says why over the screen.
#include <memory>

#include "app/share/ShareSessionAction.h"
#include "framework/social/FacebookModuleDelegate.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"

class ShareSessionActionCompetition;
namespace ui {
class ViewController;
}

class ShareSessionActionFacebook : public ShareSessionAction, public FacebookModuleDelegate, public ui::AlertViewDelegate {
public:
    static constexpr int kPermissionRefused = 403;

    // Made and registered with the social-network module.
    static std::shared_ptr<ShareSessionActionFacebook> make(std::shared_ptr<KVSession> session);
    explicit ShareSessionActionFacebook(std::shared_ptr<KVSession> session);
    ~ShareSessionActionFacebook() override;

    void runAction() override;

    std::shared_ptr<ui::ViewController> viewcontroller() const { return viewcontroller_.lock(); }
    void setViewcontroller(std::weak_ptr<ui::ViewController> vc) { viewcontroller_ = std::move(vc); }
    const std::shared_ptr<ShareSessionActionCompetition>& competitionAction() const { return competitionAction_; }
    void setCompetitionAction(std::shared_ptr<ShareSessionActionCompetition> a) { competitionAction_ = std::move(a); }
    bool requestedPostPermissions() const { return requestedPostPermissions_; }

    void facebookModuleLoginDidSucceed(FacebookModule& module) override;
    void facebookModuleRequestDidFailWithError(FacebookModule& module, platform::social::SocialGraphRequest& request,
                                               const platform::social::RequestError& error) override;
    void facebookModuleRequestDidSucceed(FacebookModule& module, const platform::Value& result) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;

private:
    // The post under way ended without being posted; `reason` is shown when there is one.
    void postEnded(const std::string& reason);

    platform::ObserverBag observers_;
    bool requestedPostPermissions_ = false;
    std::shared_ptr<ShareSessionActionCompetition> competitionAction_;
    std::weak_ptr<ui::ViewController> viewcontroller_;
};

// Shared by the two social actions: opens the "Social" settings screen from the action's screen.
std::shared_ptr<class SocialNetworkSettingsTableViewController> pushSocialNetworkSettings(ui::ViewController* from);
// The alerts' answer of the two social actions: to the settings tab, then to its social screen.
void goToSocialNetworkSettingsFrom(ui::ViewController* from, const void* sender);
