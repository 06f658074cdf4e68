#pragma once
// Opens the mail sheet with a challenge about the ride: sport, distance, duration, start and
// links to the ride and the rider's profile on the web site. The row stays tappable.
#include <memory>
#include <string>

#include "app/share/ShareSessionAction.h"
#include "ui/MailComposeViewController.h"

namespace ui {
class ViewController;
}

class ShareSessionActionMail : public ShareSessionAction, public ui::MailComposeDelegate {
public:
    explicit ShareSessionActionMail(std::shared_ptr<KVSession> session);
    void runAction() override;

    std::string mailSubject() const;
    std::string mailBody() const;

    std::shared_ptr<ui::ViewController> viewcontroller() const { return viewcontroller_.lock(); }
    void setViewcontroller(std::weak_ptr<ui::ViewController> vc) { viewcontroller_ = std::move(vc); }

    void mailComposeControllerDidFinishWithResult(ui::MailComposeViewController& mc, ui::MailComposeResult result,
                                                  const std::string& error) override;

private:
    std::weak_ptr<ui::ViewController> viewcontroller_;
};
