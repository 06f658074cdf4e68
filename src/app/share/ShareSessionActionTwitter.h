#pragma once
// Posts the ride to the microblogging service through its module. Without an account it
// opens the "Social" settings screen and, once the service accepted the account entered there,
// comes back and posts. A cancelled or failed post leaves the row to be tapped again; a failure
// says why over the dialog, and in the dialog's automatic run the run goes on without it.
#include <memory>
#include <string>

#include "app/share/ShareSessionAction.h"
#include "app/social/SocialNetworkSettingsDelegate.h"
#include "platform/NotificationCenter.h"
#include "ui/AlertView.h"

namespace ui {
class ViewController;
}

class ShareSessionActionTwitter : public ShareSessionAction,
                                  public SocialNetworkSettingsDelegate,
                                  public ui::AlertViewDelegate {
public:
    explicit ShareSessionActionTwitter(std::shared_ptr<KVSession> session);
    ~ShareSessionActionTwitter() override;

    void runAction() override;
    void twitterPostDone();
    // `reason`: why the post failed, in the rider's words; empty when the rider cancelled.
    void twitterUpdateCanceled(const std::string& reason = {});

    std::shared_ptr<ui::ViewController> viewcontroller() const { return viewcontroller_.lock(); }
    void setViewcontroller(std::weak_ptr<ui::ViewController> vc) { viewcontroller_ = std::move(vc); }

    void socialNetworkSettingsTableViewControllerDidFinishWithSuccess(SocialNetworkSettingsTableViewController& screen,
                                                                     bool success) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;

private:
    std::weak_ptr<ui::ViewController> viewcontroller_;
    platform::ObserverBag observers_;
};
