#pragma once
// Posts the ride to the microblogging service through its module. Without an account it
// opens the "Social" settings screen and, once the service accepted the account entered there,
// comes back and posts. A cancelled or failed post leaves the row to be tapped again.
#include <memory>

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
    void twitterUpdateCanceled();

    std::shared_ptr<ui::ViewController> viewcontroller() const { return viewcontroller_.lock(); }
    void setViewcontroller(std::weak_ptr<ui::ViewController> vc) { viewcontroller_ = std::move(vc); }

    void socialNetworkSettingsTableViewControllerDidFinishWithSuccess(SocialNetworkSettingsTableViewController& screen,
                                                                     bool success) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) override;

private:
    std::weak_ptr<ui::ViewController> viewcontroller_;
    platform::ObserverBag observers_;
};
